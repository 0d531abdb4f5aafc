// The fate of a copy of the text before a save in place, decided from what
// is known of the file and of the copy alone: every case, a row each.
#include "core/saveload/FileSaveParts.h"

#include <gtest/gtest.h>
#include <string>

namespace vesk {
namespace {

using filesave::CopyFacts;
using filesave::CopyFate;
using filesave::CopyMoment;
using filesave::FateOf;
using filesave::FileState;

// kMark is the mark of the marked file states; kOther is a different mark, used for copies that do
// not match.
constexpr const char* kMark = "0123456789abcdef";
constexpr const char* kOther = "fedcba9876543210";

// One case: the file's state, what is known of the copy, when the decision is made, and the fate
// FateOf must return.
struct FateRow {
    const char* what;
    FileState file;
    CopyFacts copy;
    CopyMoment when;
    CopyFate fate;
};

// The file's states.
FileState Marked() {
    // The fields are the mark and two flags; going by the helpers' names, the second flag is
    // whether marks are kept and the third whether the file is cut short.
    return {kMark, true, false};
}
FileState CutKeepingMarks() {
    return {"", true, true};
}
FileState CutWithoutMarks() {
    return {"", false, true};
}
FileState CutMarked() {
    return {kMark, true, true};
}
// "?" serves as the mark that the rows call "a value no save gives".
FileState Odd() {
    return {"?", true, false};
}
FileState WholeUnmarked() {
    return {"", true, false};
}

// A copy: `mark`, its name a hash of the path (`byName`), whether it reads as
// the file's kind, is told by its name or start, holds a zero, is this save's.
CopyFacts Copy(const char* mark, bool byName, bool ofKind = true, bool told = false,
               bool zero = false, bool thisSave = false) {
    // Only these six facts are set here; keepsMarks, ownFolder and plain keep their defaults
    // unless Markless, InOwnFolder or NotPlain set them.
    CopyFacts facts;
    facts.mark = mark;
    facts.byName = byName;
    facts.ofKind = ofKind;
    facts.toldUnmarked = told;
    facts.holdsZero = zero;
    facts.thisSave = thisSave;
    return facts;
}

CopyFacts Markless(CopyFacts facts) {
    facts.keepsMarks = false;
    return facts;
}

CopyFacts InOwnFolder(CopyFacts facts) {
    facts.ownFolder = true;
    return facts;
}

CopyFacts NotPlain(bool byName) {
    // An unmarked copy by the given name, not of the file's kind, and not a plain file.
    CopyFacts facts = Copy("", byName, false);
    facts.plain = false;
    return facts;
}

using enum CopyMoment;
using enum CopyFate;

// The rows are grouped by moment: a load, a save starting on a cut file, a save on a whole file,
// and a finished save. A load names (Named) only a copy carrying the file's own mark, of its kind
// and holding no zero. On a cut file without marks, a marked copy of the kind is Earlier, while
// the same copy of another kind is Left. A save removes a copy that is this save's, or one by the
// hashed name of the file's kind, but leaves a person's unmarked copy by the plain name.
const FateRow kRows[] = {
    // A load.
    {"load: the file's own mark", Marked(), Copy(kMark, false), Load, Named},
    {"load: the file's mark on a text of another kind", Marked(), Copy(kMark, false, false), Load,
     Left},
    {"load: another mark", Marked(), Copy(kOther, true), Load, Left},
    {"load: no mark where the file has one", Marked(), Copy("", true, true, true), Load, Left},
    {"load: a value no save gives on both", Odd(), Copy("?", false), Load, Left},
    {"load: the file's mark, the copy holding a zero", Marked(),
     Copy(kMark, false, true, false, true), Load, Left},
    {"load: not a plain file", Marked(), NotPlain(true), Load, Left},
    {"load: a whole file, no marks", WholeUnmarked(), Copy("", true, true, true), Load, Left},
    {"load: cut, marks kept, a marked copy", CutKeepingMarks(), Copy(kMark, false), Load, Left},
    {"load: cut, no marks, a marked copy", CutWithoutMarks(), Copy(kMark, false), Load, Earlier},
    {"load: cut, no marks, told", CutWithoutMarks(), Copy("", true, true, true), Load, Earlier},
    {"load: cut, no marks, told, of another kind", CutWithoutMarks(), Copy("", true, false, true),
     Load, Left},
    {"load: cut, no marks, not told", CutWithoutMarks(), Copy("", false, true, false), Load, Left},
    {"load: cut, marks kept, an unmarked copy by the hashed name", CutKeepingMarks(),
     Copy("", true, true, true), Load, Earlier},
    {"load: cut, marks kept, a person's copy by the plain name", CutKeepingMarks(),
     Copy("", false, true, true), Load, Left},
    {"load: cut, marks kept, an unmarked copy told where its own keep none", CutKeepingMarks(),
     Markless(Copy("", true, true, true)), Load, Earlier},
    // A save beginning on a file cut short.
    {"cut: the file's own mark", CutMarked(), Copy(kMark, false), SaveCut, Named},
    {"cut: the file's own mark on a text of another kind", CutMarked(), Copy(kMark, false, false),
     SaveCut, Left},
    {"cut: another mark, by the plain name, of the kind", CutMarked(), Copy(kOther, false), SaveCut,
     Removed},
    {"cut: another mark, by the plain name, of another kind", CutMarked(),
     Copy(kOther, false, false), SaveCut, Left},
    {"cut: another mark, by the hashed name", CutMarked(), Copy(kOther, true), SaveCut, Removed},
    {"cut: another mark, by the hashed name, of another kind", CutMarked(),
     Copy(kOther, true, false), SaveCut, Left},
    {"cut: unmarked by the plain name where the file is marked", CutMarked(), Copy("", false),
     SaveCut, Left},
    {"cut: a copy by the hashed name holding a zero", CutWithoutMarks(),
     Copy("", true, true, false, true), SaveCut, Removed},
    {"cut: a person's file holding a zero", CutWithoutMarks(), Copy("", false, true, false, true),
     SaveCut, Left},
    {"cut: no marks, told", CutWithoutMarks(), Copy("", true, true, true), SaveCut, Earlier},
    // A save beginning on a whole file, and one whose text is whole.
    {"whole: by the hashed name", WholeUnmarked(), Copy("", true), SaveWhole, Removed},
    {"whole: by the hashed name, of another kind", WholeUnmarked(), Copy("", true, false),
     SaveWhole, Left},
    {"whole: by the hashed name, of another kind, in the user's own folder", WholeUnmarked(),
     InOwnFolder(Copy("", true, false)), SaveWhole, Removed},
    {"whole: by the plain name, of another kind, in the user's own folder", WholeUnmarked(),
     InOwnFolder(Copy(kMark, false, false)), SaveWhole, Left},
    {"whole: by the hashed name, not a plain file", WholeUnmarked(), NotPlain(true), SaveWhole,
     Left},
    {"whole: by the plain name, marked, of the kind", WholeUnmarked(), Copy(kMark, false),
     SaveWhole, Removed},
    {"whole: by the plain name, marked, of another kind", WholeUnmarked(),
     Copy(kMark, false, false), SaveWhole, Left},
    {"whole: by the plain name, unmarked (a person's own)", WholeUnmarked(), Copy("", false),
     SaveWhole, Left},
    {"whole: a value no save gives", WholeUnmarked(), Copy("?", false), SaveWhole, Left},
    {"done: this save's copy", WholeUnmarked(), Copy("", false, false, false, false, true),
     SaveDone, Removed},
    {"done: by the plain name, unmarked", WholeUnmarked(), Copy("", false), SaveDone, Left},
    {"done: by the plain name, marked, of the kind", WholeUnmarked(), Copy(kOther, false), SaveDone,
     Removed},
    {"done: by the hashed name", WholeUnmarked(), Copy("", true), SaveDone, Removed},
    {"done: by the hashed name, of another kind", WholeUnmarked(), Copy("", true, false), SaveDone,
     Left},
};

// Every row is run through FateOf, and SCOPED_TRACE puts the row's label on any failure.
TEST(CopyFate, EveryCaseOfFileAndCopyHasItsFate) {
    for (const FateRow& row : kRows) {
        SCOPED_TRACE(row.what);
        // FateOf decides from the three values alone; no file is read.
        EXPECT_EQ(FateOf(row.file, row.copy, row.when), row.fate);
    }
}

} // namespace
} // namespace vesk
