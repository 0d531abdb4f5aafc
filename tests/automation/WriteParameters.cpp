// Writes the methods' parameters by slot, read from the library's own table,
// and the default plan's numbers as the library answers them, as the Python
// module the package's tests hold the package against, with the keywords of
// GetInfo's and SetEnhance's tables, which the help must name:
//   write_parameters <file.py>
#include "automation/ServerOps.h"
#include "automation/VeskVNA_2.h"
#include "core/NumberText.h"
#include "core/records/SweepState.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_parameters <file.py>\n";
        return 2;
    }
    std::string text = "# Written by the build from the library's method table.\n"
                       "# The methods' parameters as the automation interface names them, "
                       "by slot.\nPARAMETERS = [\n";
    // Names and parameters are identifiers: no quote or backslash to escape.
    for (int slot = 0; vesk::VeskVNA_2::NameOf(slot) != nullptr; ++slot) {
        std::string params;
        for (int k = 0; k < vesk::VeskVNA_2::ArgumentCount(slot); ++k)
            params += (k > 0 ? " " : "") + vesk::VeskVNA_2::ArgumentName(slot, k);
        text +=
            "    (\"" + std::string(vesk::VeskVNA_2::NameOf(slot)) + "\", \"" + params + "\"),\n";
    }
    text += "]\n";
    // Numbers as GetInfo writes them: no quote to escape.
    text += "# The default plan: its start, stop and step (Hz) and its points.\n"
            "DEFAULT_START = \"" +
            vesk::GeneralNumber(vesk::kDefaultStartHz) + "\"\nDEFAULT_STOP = \"" +
            vesk::GeneralNumber(vesk::kDefaultStopHz) + "\"\nDEFAULT_STEP = \"" +
            vesk::GeneralNumber(vesk::kDefaultStepHz) +
            "\"\nDEFAULT_POINTS = " + std::to_string(vesk::kDefaultPoints) + "\n";
    // Keywords are capitals and digits (KeywordTable.h): no quote to escape.
    auto list = [](const char* name, const std::vector<std::string>& words) {
        std::string line = std::string(name) + " = [";
        for (const std::string& w : words)
            line += "\"" + w + "\", ";
        return line + "]\n";
    };
    text += "# The keywords of GetInfo's and SetEnhance's tables, in their order.\n" +
            list("INFO_KEYWORDS", vesk::ops::InfoKeywords()) +
            list("ENHANCE_KEYWORDS", vesk::ops::EnhanceKeywords());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "write_parameters: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
