// The words a failed save is reported with: the link refused, its text,
// where it leads and its maker, the holders that kept the save waiting,
// and why a save went in place and what it left (a temporary, a copy).

#include "core/saveload/FileReplace.h"
#include "core/saveload/FileSaveParts.h"

#include "core/saveload/FileErrors.h"

#include <cerrno>
#include <filesystem>
#include <string>

namespace vesk {

using namespace filesave;

namespace {

// The user `uid` as a failure names them: "user alice (1000)", or
// "user 1000" where the system knows no name for the number.
std::string UserName(uid_t uid) {
    const std::string name = UserNameOf(uid), number = std::to_string(uid);
    return name.empty() ? "user " + number : "user " + name + " (" + number + ")";
}

} // namespace

// Checks the outcome's flags in a fixed order and words only the first that is set, so an outcome
// that sets several (as `RefuseUnreadable` sets both `unreadable` and `uncopied`) gets the more
// exact text; an outcome with no error gets an empty string.
std::string DescribeSaveFailure(const SaveOutcome& outcome) {
    if (outcome.error == 0) return {};
    const std::string cannot = "Cannot save " + ShownFileName(outcome.file) + ": ";
    // Comes before the link text is built, since an outcome that says the name was replaced
    // reports no link.
    if (outcome.replaced)
        return cannot + "its name was replaced (by a link or a file of another kind) during the "
                        "save, and nothing was written";
    // The link, its text, where a relative text leads, and its maker.
    const std::string link =
        (outcome.linkAt.empty()
             ? std::string("it is")
             : "the folder " + ShownFileName(outcome.linkAt) + " on its way is") +
        " a link to " + ShownFileName(outcome.linkTo) +
        (outcome.linkLeads.empty() ? std::string()
                                   : " (" + ShownFileName(outcome.linkLeads) + ")") +
        " made by " + UserName(outcome.linkOwner);
    // `NameLink` fills the link fields for both this case and the next; `linkAt` is set only for a
    // folder's link on the way, so an empty `linkAt` means the link stood at the file's own name.
    if (outcome.foreignLink)
        return cannot + link +
               " in a folder others may write, and a save follows a link there only where it "
               "is the user's own, root's or the folder owner's";
    if (outcome.beyondLinkOwner)
        return cannot + link + ", who may not write " + ShownFileName(outcome.linkWrites) +
               " themselves, and a save follows another's link only to what its maker may write";
    // A bare name such as "notes.txt" has an empty parent path, which is shown as "." here.
    if (outcome.folderListUnread) {
        const std::string folder = std::filesystem::path(outcome.file).parent_path().string();
        return cannot + "the default access list of the folder " +
               (folder.empty() ? std::string(".") : ShownFileName(folder)) +
               ", which a new file there takes, could not be read (" +
               DescribeFileError(outcome.error, false) + "): no file was made";
    }
    // Worded by `DescribeNotPlain` with its own prefix rather than `cannot`.
    if (outcome.notPlain != 0)
        return DescribeNotPlain("Cannot save", outcome.file, outcome.notPlain);
    if (outcome.temporaryName)
        return cannot + "a name of that form is a save's temporary file, which the next save "
                        "there would remove";
    // `busy` is set only where the wait for the file's turn ended in EWOULDBLOCK, and `holders`
    // lists those who kept it.
    if (outcome.busy) return DescribeBusy("Cannot save", outcome.file, outcome.holders);
    // A save not made in place, or one in place that ended with ECANCELED and left nothing
    // partial, is worded as a plain write error; a temporary it could not remove is named after
    // it.
    if (!outcome.inPlace || (outcome.error == ECANCELED && !outcome.partial))
        return DescribePathError("Cannot write", outcome.file, outcome.error, false) +
               (outcome.leftTemporary.empty()
                    ? std::string()
                    : "; a temporary file of the save, " + FoundFileName(outcome.leftTemporary) +
                          ", could not be removed and may hold the new text or part of it");
    // From here on the save went in place, and `why` gives the reason it could not use a new copy:
    // the first flag set among names, owner, append-only and name length wins, else the folder is
    // taken to be unwritable.
    const std::string what = DescribeFileError(outcome.error, false);
    std::string folder = std::filesystem::path(outcome.file).parent_path().string();
    folder = folder.empty() ? std::string(".") : ShownFileName(folder);
    std::string why;
    if (outcome.keepsNames)
        why = "it has other names (hard links), which a new copy would not have";
    else if (outcome.keepsOwner)
        why = "a new copy of it could not be given its owner, group, access list and attributes";
    else if (outcome.appendOnly)
        why = "the folder " + folder + " lets files be added but not removed (append-only)";
    else if (outcome.inPlaceFor == ENAMETOOLONG)
        why = "the folder " + folder + " takes no other file of a name that long";
    else
        why = "the folder " + folder + " cannot be written";
    // Checked before `uncopied`, which the same refusal also sets.
    if (outcome.unreadable)
        return cannot + why + ", and no copy of its text could be made first (it may be written " +
               "but not read): it was left as it was";
    if (outcome.uncopied) {
        // Each place tried, and why it took no copy.
        std::string places;
        // Two places tried give "in A: ...; in B: ...". EEXIST has its own wording, and
        // `copyHidden` words every other error the same way.
        for (const auto& [place, err] : outcome.copyTried)
            places += (places.empty() ? "in " : "; in ") + ShownFileName(place) + ": " +
                      (err == EEXIST        ? "that name there is another's file or a link"
                       : outcome.copyHidden ? "a copy there could not be given its owner to read"
                                            : DescribeFileError(err, false));
        // Another's file: only a copy beside it, which its owner may read.
        const std::string copy = outcome.copyForOwner
                                     ? "no copy of its text that its owner, " +
                                           UserName(outcome.copyFor) +
                                           ", may read could be made beside it"
                                     : std::string("no copy of its text could be made");
        // Where no place was tried, the bare error text stands in for the list.
        return cannot + why + ", and " + copy + " first (" + (places.empty() ? what : places) +
               "): it was left as it was";
    }
    // The copy note is added only where a copy of the old text is still recorded in `copy`.
    if (outcome.partial)
        return cannot + why + ", and writing the file itself failed (" + what +
               "): it may be incomplete" +
               (outcome.copy.empty()
                    ? std::string()
                    : CopyNote(CopyNamed{outcome.copy, !outcome.copyUntied, outcome.copyChanged}));
    // Reached only where the file was cut back to its old text, since a failed cut-back sets
    // `partial`, which is checked first.
    if (outcome.unreserved)
        return cannot + why + ", and no room could be reserved to write the file itself (" + what +
               "): it was left as it was";
    // Any other failure in place: the reason, then the error's own words.
    return cannot + why + " (" + what + ")";
}

} // namespace vesk
