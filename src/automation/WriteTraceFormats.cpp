// Writes the trace formats' GetData keywords, read from the format table
// (kTraceFormats, measure/TraceFormats.h), as the Python module from which
// the package's help and the installed header's method list name them:
//   write_trace_formats <file.py>
// A row whose help columns do not give its keyword one place of its own
// fails the build, naming the row. The file is left untouched when it
// already reads so (nothing that uses it is made again), and is replaced
// whole, never left half written.
#include "measure/TraceFormats.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A Python string literal of the text.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool Fail(std::string_view row, std::string_view why) {
    std::cerr << "write_trace_formats: the row \"" << row
              << "\" of kTraceFormats (src/measure/TraceFormats.h): " << why << "\n";
    return false;
}

// The rows with a keyword, in the order of their helpPlace; false (said on
// stderr) for a row that places no keyword, or two at one place.
bool HelpRows(std::vector<const vesk::TraceFormatRow*>& rows) {
    for (const vesk::TraceFormatRow& row : vesk::kTraceFormats) {
        if (row.keyword.empty()) {
            if (row.helpPlace != 0 || !row.getDataHelp.empty() || !row.traceHelp.empty())
                return Fail(row.name, "without a keyword its help columns are 0 and empty");
            continue;
        }
        if (row.helpPlace < 1) return Fail(row.name, "its keyword needs a helpPlace from 1 on");
        for (const vesk::TraceFormatRow* other : rows)
            if (other->helpPlace == row.helpPlace)
                return Fail(row.name,
                            "its helpPlace is that of \"" + std::string(other->name) + "\" too");
        rows.push_back(&row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto* a, const auto* b) { return a->helpPlace < b->helpPlace; });
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_trace_formats <file.py>\n";
        return 2;
    }
    std::vector<const vesk::TraceFormatRow*> rows;
    if (!HelpRows(rows)) return 1;
    std::string text =
        "# Written by the build from the trace-format table (kTraceFormats,\n"
        "# src/measure/TraceFormats.h): the formats GetData takes, in the order the\n"
        "# help lists them, each as (its keyword, what GetData's help says of it,\n"
        "# what trace()'s help says of it, whether FndPt's band functions search it).\n"
        "TRACE_FORMATS = [\n";
    for (const vesk::TraceFormatRow* row : rows)
        text += "    (" + Quoted(row->keyword) + ", " + Quoted(row->getDataHelp) + ", " +
                Quoted(row->traceHelp) + ", " +
                (row->band == vesk::BandSearch::Decibels ? "True" : "False") + "),\n";
    text += "]\n";

    const std::string target = argv[1];
    if (std::ifstream in{target, std::ios::binary}) {
        if (std::string(std::istreambuf_iterator<char>(in), {}) == text) return 0;
    }
    const std::string next = target + ".new";
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || std::rename(next.c_str(), target.c_str()) != 0) {
        std::cerr << "write_trace_formats: cannot write " << target << "\n";
        std::remove(next.c_str());
        return 1;
    }
    return 0;
}
