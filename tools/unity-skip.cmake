# Sources compiled on their own in a unity build, relative to the checkout.
set(MAROVI_UNITY_SKIP
  tests/gui/ResultsWindowTest.cpp
  tests/PartitionTableTest.cpp
  tests/LargeVolumeTest.cpp
  tests/ConditionTest.cpp
  tests/CompressedStreamTest.cpp
  tests/CarverTest.cpp
  tests/CarvedRunsTest.cpp
  ui/QenloDlg.cpp
  tests/support/FatImageBuilder.cpp
  filetypes/CrcPieces.cpp
  filetypes/TiffFile.cpp
  filetypes/JpegPieces.cpp
  filetypes/FormatCheck.cpp
  filetypes/DocumentFiles.cpp
  ntfs/Attributes.cpp
  fat32/ExFat.cpp
  fat32/FatLayoutGuess.cpp
  fat32/ExFatVolumeAccess.cpp
  platform/posix/Time.cpp
)
set(marovi_unity_dirs ${CMAKE_SOURCE_DIR})
foreach(dir tests fuzz bench)
  get_directory_property(known DIRECTORY ${CMAKE_SOURCE_DIR} SUBDIRECTORIES)
  if("${CMAKE_SOURCE_DIR}/${dir}" IN_LIST known)
    list(APPEND marovi_unity_dirs ${CMAKE_SOURCE_DIR}/${dir})
  endif()
endforeach()
list(TRANSFORM MAROVI_UNITY_SKIP PREPEND ${CMAKE_SOURCE_DIR}/)
if(MAROVI_UNITY_SKIP)
  set_source_files_properties(${MAROVI_UNITY_SKIP} DIRECTORY ${marovi_unity_dirs}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
