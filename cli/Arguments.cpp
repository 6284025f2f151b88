/*
 * Turns the tool's command line into a CliArguments and holds the usage text. ParseArguments
 * settles the command from argv[1] first, then reads each later word as an option and stores its
 * value. Last it checks the options against each other and the command: one source for all but
 * drives, --resume and --save only with scan, and a target and a single way of choosing files for
 * recover. On a false return the error string says why, and the structure may be left partly
 * filled.
 */
#include "cli/Arguments.h"

#include <cctype>
#include <cstdlib>

// One literal made of adjacent strings joined by the compiler; the caller prints it as it is.
const char* UsageText() {
  return "usage:\n"
         "  marovi-cli --help | --version\n"
         "  marovi-cli drives [--json] [--image PATH[=LETTER]]...\n"
         "  marovi-cli formats   (the carved formats, as Markdown)\n"
         "  marovi-cli scan SOURCE [--mode deleted|universal] [--json] [--dfxml FILE] [--quiet] [--verbose]\n"
         "  marovi-cli recover SOURCE [--mode deleted|universal] --to DIR\n"
         "             [--all | --node PATH ... | --find TEXT] [--condition LIST] [--quiet]\n"
         "  marovi-cli image SOURCE --to IMAGE [--map MAPFILE] [--quiet]\n"
         "scan --save FILE keeps the findings in FILE (SQLite), saved as the scan goes\n"
         "(every 5 seconds, or --save-every SECONDS); scan and recover with --load\n"
         "FILE use them without scanning the same SOURCE again. A scan cut off (a\n"
         "crash, a lost drive) goes on where it was saved with scan --load FILE\n"
         "--resume, saving to FILE again unless --save names another.\n"
         "SOURCE is --drive LETTER or --image PATH[=LETTER] [--partition N].\n"
         "image copies a failing drive (or disk) to IMAGE once, good areas first, as\n"
         "GNU ddrescue does, keeping a map in ddrescue's format (IMAGE.map unless\n"
         "--map names one): run it again to go on where it stopped; ddrescue can go\n"
         "on with the same map, and a ddrescue copy goes on here. scan and recover\n"
         "read an image with the map beside it (or --map FILE): what the copy could\n"
         "not read is unreadable, not zeros.\n"
         "A partitioned disk image gives a drive for each partition; --partition N\n"
         "chooses one by its number, as 'marovi-cli drives --image PATH' lists them;\n"
         "--partition 0 is the space outside every partition, for carving.\n"
         "--codepage NAME sets the ANSI code page of short names (default CP936).\n"
         "--verbose prints the readers' diagnostics and every rejected structure on stderr.\n"
         "Every found file has a condition: intact, partly-overwritten, overwritten,\n"
         "corrupt or unknown. --condition intact,unknown recovers only files in those.\n"
         "--dfxml FILE writes the findings as DFXML (Digital Forensics XML).\n"
         "--find TEXT recovers every found file whose name holds TEXT, ignoring case.\n"
         "Recovered files never replace anything at the target: a name in use\n"
         "gives 'name (2).ext'.\n"
         "--quiet writes nothing to standard error but the errors that end the run.\n";
}

bool ParseArguments(int argc, char** argv, CliArguments* out, std::string* error) {
  // argc counts the program's own name, so a value of 1 means no words follow it.
  if (argc < 2) {
    *error = "no command given";
    return false;
  }
  out->command = argv[1];
  // Help spellings return at once, before any later word is looked at, so 'marovi-cli help
  // --bogus' still succeeds.
  if (out->command == "--help" || out->command == "-h" || out->command == "help") {
    out->command = "help";
    return true;
  }
  if (out->command == "--version") {
    out->command = "version";
    return true;
  }
  // formats takes no options, so any word after it is an error here rather than an option for the
  // loop.
  if (out->command == "formats") {
    if (argc == 2) return true;
    *error = "formats takes no options";
    return false;
  }
  // Only these four reach the option loop. Of them, drives skips the source checks after the loop.
  if (out->command != "drives" && out->command != "scan" && out->command != "recover" && out->command != "image") {
    *error = "unknown command '" + out->command + "'";
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // value reads the word after the option into target and moves i past it, so the loop never
    // reads that word as an option. On the last word it fails, with the option's name in the
    // error.
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *target = argv[++i];
      return true;
    };
    std::string text;
    // --help anywhere among the options wins over the command and ends parsing, so the checks
    // after the loop are not run.
    if (arg == "--help" || arg == "-h") {
      out->command = "help";
      return true;
    }
    if (arg == "--json") {
      out->json = true;
    } else if (arg == "--quiet") {
      out->quiet = true;
    } else if (arg == "--verbose") {
      out->verbose = true;
    } else if (arg == "--all") {
      out->all = true;
    } else if (arg == "--image") {
      if (!value(&text)) return false;
      out->images.push_back(text);
    } else if (arg == "--drive") {
      if (!value(&text)) return false;
      // Accepts 'e', 'E' or 'e:' and stores the upper-case letter. An empty word, 'e:\' or '5'
      // fails. isalpha and toupper get an unsigned char so that bytes above 127 are never passed
      // as negative values.
      if (text.size() > 2 || text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])) ||
          (text.size() == 2 && text[1] != ':')) {
        *error = "--drive takes a drive letter, not '" + text + "'";
        return false;
      }
      out->drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    } else if (arg == "--partition") {
      if (!value(&text)) return false;
      char* end = nullptr;
      // strtol must use the whole word: '3x' leaves end on 'x' and fails. Accepts 0 to 1024, where
      // 0 is the space outside every partition; the -1 default stays to mean not given.
      const long number = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || number < 0 || number > 1024) {
        *error = "--partition takes a partition number, not '" + text + "'";
        return false;
      }
      out->partition = static_cast<int>(number);
    } else if (arg == "--mode") {
      // The value replaces the default 'deleted' before it is checked, but a bad value fails the
      // whole parse.
      if (!value(&out->mode)) return false;
      if (out->mode != "deleted" && out->mode != "universal") {
        *error = "--mode is deleted or universal, not '" + out->mode + "'";
        return false;
      }
    } else if (arg == "--codepage") {
      if (!value(&out->codepage)) return false;
    } else if (arg == "--to") {
      if (!value(&out->targetFolder)) return false;
    } else if (arg == "--node") {
      if (!value(&text)) return false;
      out->nodes.push_back(text);
    } else if (arg == "--condition") {
      if (!value(&text)) return false;
      std::string bad;
      // ParseConditionList fills the list and puts the word it rejected into bad, which the error
      // then quotes.
      if (!ParseConditionList(text, &out->conditions, &bad)) {
        *error = "--condition takes intact, partly-overwritten, overwritten, corrupt or unknown, not '" + bad + "'";
        return false;
      }
    } else if (arg == "--save") {
      if (!value(&out->savePath)) return false;
    } else if (arg == "--load") {
      if (!value(&out->loadPath)) return false;
    } else if (arg == "--resume") {
      out->resume = true;
    } else if (arg == "--save-every") {
      if (!value(&text)) return false;
      char* end = nullptr;
      // The negated test also rejects NaN, which fails every comparison. Accepts 0 up to a day's
      // 86400 seconds, including fractions such as '2.5'.
      const double seconds = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 86400)) {
        *error = "--save-every takes a number of seconds, not '" + text + "'";
        return false;
      }
      out->saveEvery = seconds;
    } else if (arg == "--map") {
      if (!value(&out->mapPath)) return false;
    } else if (arg == "--dfxml") {
      if (!value(&out->dfxmlPath)) return false;
    } else if (arg == "--find") {
      // hasFind is kept apart from findText so that --find with an empty TEXT still counts as a
      // choice below.
      if (!value(&out->findText)) return false;
      out->hasFind = true;
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // drives needs no source: images given to it only add drives to the list.
  if (out->command == "drives") return true;
  // Exactly one source is allowed. A drive together with an image fails (true == true), neither
  // fails (false == false), and two images fail on the size test.
  if ((out->drive != 0) == !out->images.empty() || out->images.size() > 1) {
    *error = "give one source: --drive LETTER or --image PATH";
    return false;
  }
  // -1 means --partition was not given, so any number at all needs an image to choose from.
  if (out->partition >= 0 && out->images.empty()) {
    *error = "--partition chooses a partition of the image given with --image";
    return false;
  }
  // --resume continues a saved scan, so it needs both scan and --load.
  if (out->resume && (out->command != "scan" || out->loadPath.empty())) {
    *error = "--resume goes on with the scan in --load FILE: scan --load FILE --resume";
    return false;
  }
  // --save belongs to a scan that runs. With --load it is refused unless --resume is also given,
  // in which case the resumed scan may save to another file. recover --save fails on the first
  // test.
  if (!out->savePath.empty() && (out->command != "scan" || (!out->loadPath.empty() && !out->resume))) {
    *error = "--save goes with a scan, not with --load";
    return false;
  }
  // For image, --to names the image file to write, not a folder. --partition is refused because
  // the whole source is copied.
  if (out->command == "image") {
    if (out->targetFolder.empty()) {
      *error = "image needs --to IMAGE";
      return false;
    }
    if (out->partition >= 0) {
      *error = "image copies a whole drive or disk: --partition does not go with it";
      return false;
    }
  }
  if (out->command == "recover") {
    if (out->targetFolder.empty()) {
      *error = "recover needs --to DIR";
      return false;
    }
    // Counts how files are chosen: --all, any --node, or --find. Choosing none, or more than one
    // (such as --all with --find, which gives 2), fails.
    const int choices = (out->all ? 1 : 0) + (out->nodes.empty() ? 0 : 1) + (out->hasFind ? 1 : 0);
    if (choices != 1) {
      *error = "recover needs one of --all, --node PATH or --find TEXT";
      return false;
    }
  }
  return true;
}
