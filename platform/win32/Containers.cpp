#include "platform/Containers.h"

#include "platform/Reason.h"

// The libraries that read image containers are built for Linux only.
std::shared_ptr<CDevice> OpenContainer(const std::string& kind, const std::string&, std::string* error) {
  *error = Said(ReasonCode::ContainerNotOnWindows, {kind});
  return nullptr;
}
