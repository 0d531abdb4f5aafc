// The making of the copy of the text before a save in place, open to
// exactly whom the file is and whole before it takes its name, and the
// removal of copies once a save's new text is whole.

#include "core/saveload/FileSaveParts.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdio.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace vesk {

using namespace filesave;

namespace {

// Owns an access list libacl made.
struct AccessListFree {
    void operator()(void* list) const { ::acl_free(list); }
};
using AccessList = std::unique_ptr<std::remove_pointer_t<acl_t>, AccessListFree>;

// Whom a copy beside the file is given besides its own owner: the file's
// owner, where the copy is another's (a colleague's save in place made it),
// so the text that was theirs stays theirs to read; and what they may do to
// it, read and what else the file's owner may do to the file.
struct FileOwnerEntry {
    bool given = false;
    uid_t owner = 0;
    bool write = false;
};

// Gives `list` an entry for the file's owner (`entry`). Its mask, where it
// has one, widens to the entry, and the other entries it governs lose what
// it gains, so that no one else may do more than before; where it has none
// (a list made from bits) one is worked out. Answers whether the list was
// so made.
bool GiveOwnerEntry(AccessList& list, const FileOwnerEntry& owner) {
    acl_t raw = list.release();
    acl_entry_t added;
    const bool created = ::acl_create_entry(&raw, &added) == 0;
    list.reset(raw);
    acl_permset_t perms;
    if (!created || ::acl_set_tag_type(added, ACL_USER) != 0 ||
        ::acl_set_qualifier(added, &owner.owner) != 0 || ::acl_get_permset(added, &perms) != 0 ||
        ::acl_clear_perms(perms) != 0 || ::acl_add_perm(perms, ACL_READ) != 0 ||
        (owner.write && ::acl_add_perm(perms, ACL_WRITE) != 0) ||
        ::acl_set_permset(added, perms) != 0)
        return false;
    acl_entry_t entry;
    acl_entry_t mask = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list.get(), which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK) mask = entry;
    }
    if (mask == nullptr) {
        raw = list.release();
        const bool calculated = ::acl_calc_mask(&raw) == 0;
        list.reset(raw);
        return calculated;
    }
    acl_permset_t maskPerms;
    if (::acl_get_permset(mask, &maskPerms) != 0) return false;
    std::vector<acl_perm_t> gained;
    for (const acl_perm_t perm : {ACL_READ, ACL_WRITE})
        if ((perm == ACL_READ || owner.write) && ::acl_get_perm(maskPerms, perm) == 0)
            gained.push_back(perm);
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list.get(), which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t held;
        if (::acl_get_tag_type(entry, &tag) != 0) return false;
        if ((tag != ACL_USER && tag != ACL_GROUP_OBJ && tag != ACL_GROUP) || entry == added)
            continue;
        if (::acl_get_permset(entry, &held) != 0) return false;
        for (const acl_perm_t perm : gained)
            if (::acl_delete_perm(held, perm) != 0) return false;
        if (::acl_set_permset(entry, held) != 0) return false;
    }
    for (const acl_perm_t perm : gained)
        if (::acl_add_perm(maskPerms, perm) != 0) return false;
    return ::acl_set_permset(mask, maskPerms) == 0;
}

// Gives the copy `to` the access list of the file `from` made the copy's:
// its owner, who made the copy and may read and write the file, may read and
// write it; the owning group's entry holds only where the copy is of the
// file's group (`sameGroup`); the file's owner has an entry of its own where
// `owner` gives one. Answers whether the copy has it; a list that could not
// be read or edited to its end is never given.
bool GiveAccessList(int from, int to, bool sameGroup, const FileOwnerEntry& owner) {
    AccessList list(::acl_get_fd(from));
    if (!list) return false;
    acl_entry_t entry;
    int got = 0; // acl_get_entry: 1 an entry, 0 past the last, -1 an error
    for (int which = ACL_FIRST_ENTRY; (got = ::acl_get_entry(list.get(), which, &entry)) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0)
            return false;
        bool changed = true;
        if (tag == ACL_USER_OBJ)
            changed = ::acl_add_perm(permissions, ACL_READ) == 0 &&
                      ::acl_add_perm(permissions, ACL_WRITE) == 0;
        else if (tag == ACL_GROUP_OBJ && !sameGroup)
            changed = ::acl_clear_perms(permissions) == 0;
        if (!changed || ::acl_set_permset(entry, permissions) != 0) return false;
    }
    if (got != 0 || (owner.given && !GiveOwnerEntry(list, owner))) return false;
    return ::acl_set_fd(to, list.get()) == 0;
}

// Gives the copy `to` of the file `from` (`old`, its status) exactly the
// access the file gives, and never what its folder's default access list
// would: beside the file, reached by the same folders, the file's access
// list (`GiveAccessList`) or, where it has none, its bits, but a group's
// only where the copy is of the file's group; elsewhere (the home or the
// temporary folder, which others may enter where they could not reach the
// file) its owner alone.
// Beside the file, a copy another user makes (a save in place of a file
// that is not theirs) takes the file's group where they are in it, and an
// entry for the file's owner (`FileOwnerEntry`), so a save killed part way
// leaves the owner a copy they can read. A list that cannot be given leaves
// the copy its owner's alone. 0 or the errno value.
int GiveCopyAccess(int from, int to, const struct stat& old, bool beside) {
    constexpr mode_t kOwner = S_IRUSR | S_IWUSR;
    bool ownerAlone = !beside;
    bool sameGroup = false;
    FileOwnerEntry fileOwner;
    if (beside) {
        struct stat copy{};
        // Of the file's group, where this user is in it (a folder without
        // the set-group-ID bit gives a new file the maker's own group), so
        // the group keeps what the file gives it.
        const bool seen = ::fstat(to, &copy) == 0;
        if (seen && copy.st_gid != old.st_gid &&
            ::fchown(to, static_cast<uid_t>(-1), old.st_gid) == 0)
            copy.st_gid = old.st_gid;
        sameGroup = seen && copy.st_gid == old.st_gid;
        fileOwner = {copy.st_uid != old.st_uid, old.st_uid, (old.st_mode & S_IWUSR) != 0};
        // 1 where the file has a list beyond its bits; -1 where it could not
        // be told, a file system that keeps none (ENOTSUP) aside.
        const int extended = ::acl_extended_fd(from);
        const int listError = extended < 0 ? errno : 0;
        if (extended == 1 && GiveAccessList(from, to, sameGroup, fileOwner)) return 0;
        // A list there that could not be read or given: the owner alone.
        ownerAlone = extended == 1 || (extended < 0 && listError != ENOTSUP && listError != ENOSYS);
    }
    // The list the copy took from its folder's default, whose entries the
    // bits given next would open.
    if (::fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP &&
        errno != ENOSYS)
        return errno;
    // A file system without permission bits (FAT) refuses them; the copy goes on.
    const mode_t mode = ownerAlone ? kOwner : (old.st_mode & (sameGroup ? 0666 : 0606)) | kOwner;
    (void)::fchmod(to, mode);
    // Where the file keeps no list, the file's owner takes an entry of its
    // own all the same; a file system that keeps none (ramfs) leaves the
    // copy the bits and group of the file.
    if (!ownerAlone && fileOwner.given) {
        AccessList list(::acl_from_mode(mode));
        if (list && GiveOwnerEntry(list, fileOwner)) (void)::acl_set_fd(to, list.get());
    }
    return 0;
}

// Gives the whole copy `temp` in the folder `dir` its name `name`, never in
// place of a file there. 0 or the errno value (EEXIST where the name is
// taken).
int NameCopy(int dir, const std::string& temp, const std::string& name) {
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second name,
    // which a link never takes in place of a file, then the first goes.
    if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return 0;
}

// Gives the copy `to` and the file `file` the mark `mark`, or where either
// cannot take it (its file system keeps none) neither: the file then loses
// any it carried, which would name an older copy. 0, or the errno value of
// a mark that could not be taken off.
int MarkBoth(int file, int to, const std::string& mark) {
    auto gone = [](int fd) {
        return ::fremovexattr(fd, kCopyMark) == 0 || errno == ENODATA || errno == ENOTSUP ||
               errno == ENOSYS;
    };
    if (::fsetxattr(to, kCopyMark, mark.data(), mark.size(), 0) == 0) {
        if (::fsetxattr(file, kCopyMark, mark.data(), mark.size(), 0) == 0) return 0;
        if (!gone(to)) return errno;
    }
    return gone(file) ? 0 : errno;
}

// Copies the first `size` bytes of `from` into a new file in the folder
// `dir`: written whole under a temporary name (`CreateTemporary`) until
// it has the access of `GiveCopyAccess` (and for root the owner and group of
// `old`), given `mark` together with the file `from`, or where either's file
// system keeps no marks neither (the file then loses one it carried), flushed
// and only then its name, never in place of a file there, and its folder
// flushed; so no copy is found under its name until it is whole, and no file
// carries a mark its copy does not. Its name is `name` where it carries the
// mark, else `unmarked` (which tells a copy a save made by a hash of the
// path where "<file>.before-save" cannot): `named` says which. A copy that
// could not be finished is removed; so is one of a text that holds a zero
// byte (`cutShort` then true, answer 0), which is no whole text. 0 or the
// errno value (EEXIST where the name is taken, `named` then that name).
int WriteCopy(int from, off_t size, int dir, const std::string& name, const std::string& unmarked,
              const struct stat& old, bool beside, const std::string& mark, bool& cutShort,
              std::string& named) {
    cutShort = false;
    named = name;
    // A name taken is found before any copying; the rename below never
    // takes it either.
    struct stat taken{};
    if (::fstatat(dir, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    std::string temp;
    int openError = 0;
    FileDescriptor to = CreateTemporary(dir, name, temp, openError);
    if (to.get() < 0) return openError;
    if (::geteuid() == 0) (void)::fchown(to.get(), old.st_uid, old.st_gid);
    int err = GiveCopyAccess(from, to.get(), old, beside);
    constexpr std::size_t kChunk = std::size_t(1) << 20; // bytes read at a time
    std::vector<char> chunk(std::min(kChunk, static_cast<std::size_t>(size)));
    for (off_t at = 0; err == 0 && at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(size - at, off_t(kChunk)));
        const ssize_t n = ::pread(from, chunk.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO; // the file shrank under its lock: no whole copy
            break;
        }
        if (std::memchr(chunk.data(), 0, static_cast<std::size_t>(n)) != nullptr) {
            cutShort = true;
            break;
        }
        err = WriteAll(to.get(), std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        at += n;
    }
    if (cutShort) {
        ::unlinkat(dir, temp.c_str(), 0);
        return 0;
    }
    if (err == 0) err = MarkBoth(from, to.get(), mark);
    const bool marked = err == 0 && !MarkOf(to.get()).empty();
    if (!marked) named = unmarked;
    if (err == 0 && ::fsync(to.get()) != 0) err = errno;
    if (err == 0) err = NameCopy(dir, temp, named);
    const bool done = err == 0;
    if (!done) ::unlinkat(dir, temp.c_str(), 0);
    if (err == 0 && ::fsync(dir) != 0 && errno != EINVAL) err = errno;
    if (const int closed = to.Close(); err == 0) err = closed;
    if (err != 0 && done) ::unlinkat(dir, named.c_str(), 0);
    return err;
}

// Opens the folder of this user's own in the temporary folder `temp` that
// copies go in, the first found, else one made now (0700): `folder` its
// path. None where it can be neither found nor made, with `folder` `temp`
// and the errno value in `error`.
FileDescriptor OpenCopyFolder(const std::string& temp, std::string& folder, int& error) {
    for (const std::string& found : PrivateFolders(temp)) {
        FileDescriptor dir = OpenPrivateFolder(found);
        if (dir.get() >= 0) {
            folder = found;
            return dir;
        }
    }
    std::string made =
        (std::filesystem::path(temp) / (std::string(kPrivatePrefix) + "XXXXXX")).string();
    folder = temp;
    if (::mkdtemp(made.data()) == nullptr) {
        error = errno;
        return FileDescriptor();
    }
    FileDescriptor dir = OpenPrivateFolder(made);
    if (dir.get() < 0) {
        // Gone already: a save of another file found it, put its copy in it
        // and, whole, removed it empty. ENOENT: the caller looks again.
        struct stat st{};
        if (::lstat(made.c_str(), &st) != 0 && errno == ENOENT) {
            error = ENOENT;
            return dir;
        }
        error = EACCES; // a file system that keeps no owner or bits: no folder of the user's own
        ::rmdir(made.c_str());
        return dir;
    }
    folder = made;
    return dir;
}

// Whether the file's owner may read the copy `name` made in the folder `dir`
// of the file `old`: its groups as the system lists them and the file's own
// (on a file system without access lists a colleague's copy reaches the
// owner through the file's group).
bool OwnerMayRead(int dir, const std::string& name, const struct stat& old) {
    const FileDescriptor copy(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (copy.get() < 0 || ::fstat(copy.get(), &st) != 0) return false;
    std::vector<gid_t> groups = GroupsOf(old.st_uid);
    groups.push_back(old.st_gid);
    return MayAs(old.st_uid, groups, copy.get(), st, 04);
}

} // namespace

namespace filesave {

// Removes the copy `copy` (by its name in the folder `dir`, where one is
// given), and, removed by its path, a folder of the user's own in the
// temporary folder that it leaves empty (a save that opened it meanwhile
// makes another). The one way a copy goes. Answers whether it went.
bool RemoveCopy(const std::string& copy, CopyFolder in, int dir) {
    if (dir >= 0) {
        const std::string name = std::filesystem::path(copy).filename().native();
        return ::unlinkat(dir, name.c_str(), 0) == 0;
    }
    if (::unlink(copy.c_str()) != 0) return false;
    if (in == CopyFolder::Private) ::rmdir(std::filesystem::path(copy).parent_path().c_str());
    return true;
}

// Removes the temporaries of copies that saves of the file `path` names
// (`file`, its status; `dir` its folder open, where given) stopped while
// they wrote them, in each place a save puts a copy.
void SweepCopyTemporaries(const std::string& path, const struct stat& file, int dir) {
    for (const std::string& name : FileNames(path, file, dir))
        for (const CopyPlace& place : CopyPlaces(name, file.st_uid, dir)) {
            if (place.dir >= 0)
                SweepTemporariesIn(place.dir, place.name, file.st_uid);
            else if (place.kind != CopyFolder::Temporary)
                SweepTemporaries(place.folder, place.name, file.st_uid);
        }
}

// Gives each copy of `found` the fate `FateOf` decides at `when` for the
// file `file` (open; `state` what it carries; `kind` its first lines;
// `thisSave` the copy the ending save made or kept): the ones it removes
// go. Answers the first it names, and whether it is tied to the file; none
// (its path "") where it names none.
CopyNamed SettleCopies(const std::vector<FoundCopy>& found, int file, const FileState& state,
                       const CopyKind& kind, CopyMoment when, const std::string& thisSave) {
    CopyNamed named;
    for (const FoundCopy& copy : found) {
        CopyFacts facts = CopyFactsOf(copy.path, copy.byName, copy.in == CopyFolder::Private, file,
                                      state, &kind, copy.dir);
        facts.thisSave = !thisSave.empty() && copy.path == thisSave;
        const CopyFate fate = FateOf(state, facts, when);
        if ((fate == CopyFate::Named || fate == CopyFate::Earlier) && named.path.empty())
            named = {copy.path, fate == CopyFate::Named, copy.changed};
        else if (fate == CopyFate::Removed)
            RemoveCopy(copy.path, copy.in, copy.dir);
    }
    return named;
}

// Removes the copies of the text before a save of the file `path` names
// (`file`, its status; `dir` its folder open, where given), now that its
// text is whole (`SettleCopies`), and the parts of copies that killed saves
// left.
void RemoveCopies(const std::string& path, const struct stat& file, const CopyKind& kind,
                  const std::string& thisSave, int dir) {
    SettleCopies(FindCopies(path, file, false, dir), -1, FileState(), kind, CopyMoment::SaveDone,
                 thisSave);
    SweepCopyTemporaries(path, file, dir);
    // This user's folders in the temporary folder that hold nothing (a save
    // killed before it removed its own): a save that has just made one, or
    // opened one to put its copy in, makes another when it finds it gone.
    for (const std::string& folder : PrivateFolders(TemporaryFolder(), ::geteuid()))
        ::rmdir(folder.c_str());
}

// Makes the copy of the old text of the file `fd` (`old`, its status) that a
// save in place keeps until its new text is whole, before the file is
// touched: beside it, else in the home folder, else in the user's own
// folder in the temporary folder, never beside a file in an append-only
// folder (where it could not be removed). A save of another user's file
// makes it beside the file alone, and keeps it only where the file's owner
// may read it (`OwnerMayRead`): a copy in this user's own folders, or one
// the owner may not read, would leave the owner of a file a save cut short
// no text of theirs (`out.copyForOwner`, `out.copyHidden`). A name there that is no copy of
// this file (another's file, a link) is left as it is and the next place
// tried. Where the file holds a zero byte (a save in place cut it short),
// the copy named for it (`FateOf`; by any of the file's names) stays
// `out.copy`, the file keeps its mark and the stale copies a save may remove
// (`FateOf`, by `copyKind`) go; where there is none, no copy is made: the
// file holds no whole text to keep. Where the file is whole, every copy a
// save left that it may remove goes and the copy is made anew (`made`:
// where), with a new mark, which the file takes with it (`WriteCopy`).
// Partial copies that killed saves left go either way. Answers 0, or the
// errno value of the failure, one of no room first, with each place tried
// and its failure in `out.copyTried`, the file then carrying no mark.
int CopyOldText(int fd, const struct stat& old, const CopyKind& copyKind, SaveOutcome& out,
                std::optional<CopyFolder>& made, int fileDir) {
    made.reset();
    // By whichever of the file's names that save was made.
    const std::vector<FoundCopy> left = FindCopies(out.file, old, false, fileDir);
    SweepCopyTemporaries(out.file, old, fileDir);
    if (!left.empty() && HoldsZero(fd, old.st_size)) {
        FileState state;
        state.mark = MarkOf(fd, &state.keepsMarks);
        state.cut = true;
        const CopyNamed named = SettleCopies(left, fd, state, copyKind, CopyMoment::SaveCut);
        out.copy = named.path;
        out.copyUntied = !named.path.empty() && !named.tied;
        out.copyChanged = named.changed;
        return 0;
    }
    // The file is whole: what a save left is of no use, or a part of a copy.
    SettleCopies(left, fd, FileState(), copyKind, CopyMoment::SaveWhole);
    const std::string mark = NewMark();
    const std::string file = ResolvedFile(out.file, fileDir);
    const std::string beside = std::filesystem::path(file).parent_path().string();
    const std::string home = CopyHome();
    int failure = 0;
    const bool othersFile = old.st_uid != ::geteuid();
    out.copyForOwner = othersFile;
    out.copyFor = old.st_uid;
    for (const CopyFolder kind : {CopyFolder::Beside, CopyFolder::Home, CopyFolder::Private}) {
        if (othersFile && kind != CopyFolder::Beside) break;
        if (kind == CopyFolder::Beside && AppendOnlyFolder(fileDir)) {
            if (!othersFile) continue;
            out.copyTried.emplace_back(beside, failure = EPERM);
            break;
        }
        if (kind == CopyFolder::Home && home.empty()) continue;
        // A copy that carries no mark beside the file takes the name with
        // the path's hash, as it takes elsewhere: "<file>.before-save"
        // without a mark may be a person's own file.
        const std::string name = CopyName(file, kind == CopyFolder::Beside);
        const std::string unmarked = CopyName(file, false);
        std::string folder = kind == CopyFolder::Beside ? beside : home;
        std::string named = name;
        int err = 0;
        bool cutShort = false;
        // A folder of the user's own that a whole save of another file
        // removed, empty, once this one had made or opened it: another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            err = 0;
            FileDescriptor dir;
            constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
            if (kind == CopyFolder::Private)
                dir = OpenCopyFolder(TemporaryFolder(), folder, err);
            else if (kind == CopyFolder::Beside)
                dir = FileDescriptor(::openat(fileDir, ".", kFolder)); // the file's own, held
            else
                dir = FileDescriptor(::open(folder.c_str(), kFolder));
            if (dir.get() < 0) {
                if (err == 0) err = errno;
                if (err == ENOENT && kind == CopyFolder::Private) continue;
                break;
            }
            const bool beside = kind == CopyFolder::Beside;
            err = WriteCopy(fd, old.st_size, dir.get(), name, unmarked, old, beside, mark, cutShort,
                            named);
            if (err == 0 && !cutShort && othersFile && !OwnerMayRead(dir.get(), named, old)) {
                RemoveCopy(named, kind, dir.get());
                out.copyHidden = true;
                err = EACCES;
                break;
            }
            struct stat there{};
            // A copy an interrupted save left of a text that is whole again,
            // put there since the look: one a person's own file may be is left.
            const std::string taken = (std::filesystem::path(folder) / named).string();
            if (err == EEXIST &&
                ::fstatat(dir.get(), named.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                OwnCopy(there, old, kind) &&
                FateOf(FileState(),
                       CopyFactsOf(taken, !beside || named == unmarked, kind == CopyFolder::Private,
                                   fd, FileState(), &copyKind, dir.get()),
                       CopyMoment::SaveWhole) == CopyFate::Removed &&
                RemoveCopy(taken, kind, dir.get()))
                err = WriteCopy(fd, old.st_size, dir.get(), name, unmarked, old, beside, mark,
                                cutShort, named);
            if (err != ENOENT || kind != CopyFolder::Private) break;
        }
        // The folder of the user's own, left holding no copy of this save's:
        // removed where it is empty (as a whole save removes it).
        if (kind == CopyFolder::Private && (err != 0 || cutShort) && folder != TemporaryFolder())
            ::rmdir(folder.c_str());
        if (err == 0) {
            // A text cut short with no whole copy of it: nothing to keep.
            if (!cutShort) {
                made = kind;
                out.copy = (std::filesystem::path(folder) / named).string();
            }
            return 0;
        }
        // The temporary folder by its own name: a folder of the user's own
        // there is gone once empty.
        out.copyTried.emplace_back(kind == CopyFolder::Private ? TemporaryFolder() : folder, err);
        if (failure == 0 ||
            ((err == ENOSPC || err == EDQUOT) && failure != ENOSPC && failure != EDQUOT))
            failure = err;
    }
    // No copy: a mark a place's attempt gave the file names none.
    (void)::fremovexattr(fd, kCopyMark);
    return failure;
}

} // namespace filesave

} // namespace vesk
