// libpowerloss: a power-cut simulator for one folder, preloaded into a host
// process (LD_PRELOAD). It sits under everything the process writes there:
// SQLite's own calls, the downloaders, the store's copies and renames alike,
// since it replaces the C library's file functions themselves.
//
// It keeps, for every file under the folder, the writes made since that
// file's last fsync (with the bytes they replaced, so that the synced state
// can be rebuilt from the real file), and for every folder the entries it
// held at its last fsync plus every create, rename and delete since. Before
// each mutating operation it counts one step; at the steps named in
// PL_CUTS it "cuts the power": it writes the disk image a device could have
// at that instant into PL_IMAGES/cut-<step>/ and lets the process go on (or
// ends it after the last cut). The image holds
//   - everything that was synced;
//   - any subset of the unsynced writes, applied in any order (seeded);
//     a dropped write that grew the file may leave zeros instead;
//   - the last write (the one in flight when it is the cut step) torn: the
//     sectors before a random point new, the sector at it garbage, the rest
//     old;
//   - folder entries as at each folder's last sync, plus a random prefix of
//     the later entry changes (the journal commits them in order; the
//     prefix is empty half the time);
//   - "-shm" files with garbage (shared memory is never durable).
//
// Settings (environment): PL_ROOT the folder (must exist); PL_IMAGES where
// images go; PL_CUTS a comma-separated ascending list of steps; PL_SEED;
// PL_COUNT_FILE receives the number of steps at exit (a cut beyond it is
// taken at exit, after everything); PL_EXIT_AFTER_LAST=1
// ends the process (status 0) once the last image is written. Without
// PL_ROOT everything passes through untouched.
//
// A write to a tracked file that this layer cannot see (through a stream
// function it does not wrap, or a shared writable mapping) is found by
// comparing file sizes and ends the process with status 97 and a message,
// so that a simulation never silently misses writes.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

// --- the C library's own functions -----------------------------------------

template <typename F>
F real(const char* name) {
    // RTLD_NEXT searches the libraries after this one, so a wrapper gets the C library's function.
    // A plain lookup by name would return the wrapper itself, which would then call itself without
    // end.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        // The message goes out by a direct system call, because write() is replaced here and would
        // come back through real() and the model. _exit() skips the destructors, so atEnd() takes
        // no image and writes no count for a run that ended this way.
        static const char message[] = "powerloss: a C library function is missing\n";
        (void)!::syscall(1, 2, message, sizeof message - 1);
        _exit(97);
    }
    return reinterpret_cast<F>(symbol);
}

// The lookup happens once per enclosing function, on its first call, because the result sits in a
// static local. The macro expands to declarations, so it must stand inside a function body, at
// most once per name in the same scope.
#define REAL(name, type)                                         \
    static type const real_##name##_ptr = real<type>(#name);     \
    type const real_##name = real_##name##_ptr

using OpenatFn = int (*)(int, const char*, int, ...);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using FtruncateFn = int (*)(int, off_t);
using FsyncFn = int (*)(int);
using RenameatFn = int (*)(int, const char*, int, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using UnlinkatFn = int (*)(int, const char*, int);
using MkdiratFn = int (*)(int, const char*, mode_t);
using FdopenFn = FILE* (*)(int, const char*);
using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);
using FcloseFn = int (*)(FILE*);
using FflushFn = int (*)(FILE*);
using FallocateFn = int (*)(int, int, off_t, off_t);
using PosixFallocateFn = int (*)(int, off_t, off_t);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using SyncfsFn = int (*)(int);
using SyncFn = void (*)();

// The raw functions reach the C library without counting a step and without calling model().
// init() relies on this: a wrapper called from there would enter model() again while its static is
// still being set up, which is undefined. It also keeps the writing of an image out of the step
// count.
int rawMkdir(const char* path, mode_t mode) {
    REAL(mkdirat, MkdiratFn);
    return real_mkdirat(AT_FDCWD, path, mode);
}

int rawOpen(const char* path, int flags, mode_t mode = 0) {
    REAL(openat, OpenatFn);
    return real_openat(AT_FDCWD, path, flags, mode);
}

// Repeats short writes until everything is out. An error or a zero return ends in false, possibly
// with part of the data already written.
bool rawWriteAll(int fd, const char* data, size_t size, off_t at) {
    REAL(pwrite, PwriteFn);
    while (size > 0) {
        const ssize_t n = real_pwrite(fd, data, size, at);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Ends the process at once instead of returning an error, since a host could ignore an error and
// carry on with a model that no longer matches the disk. Like real(), it avoids the replaced
// write() and skips atEnd().
[[noreturn]] void fail(const std::string& what) {
    const std::string line = "powerloss: " + what + "\n";
    (void)!::syscall(1, 2, line.data(), line.size());
    _exit(97);
}

// --- the model -----------------------------------------------------------------

struct Change {
    // The counter's value when the change was made. A write has a step to itself, so writeImage()
    // and contentAtCut() can name the torn write by its step.
    uint64_t step = 0;
    bool truncate = false;  // a size change (ftruncate, O_TRUNC, fallocate); else a write
    off_t offset = 0;       // write: where; truncate: the new size
    std::string data;       // write: the bytes written
    std::string old;        // the bytes this change replaced (within the old size)
    // The size that undoing this change must restore; the replaced bytes alone cannot tell how far
    // a write had grown the file.
    off_t oldSize = 0;
};

// A file or folder the model knows, whatever its current name. Its id is its index in
// Model::nodes_, and nodes are never taken out of that list, so ids in entry maps and in changes_
// stay valid after the file is deleted.
struct Node {
    bool directory = false;
    bool volatileContent = false;  // "-shm": never durable, never tracked
    dev_t dev = 0;
    ino_t ino = 0;
    std::string shadow;  // a hard link that keeps a file's data reachable
    int readFd = -1;     // read-only descriptor of the file (through shadow)
    off_t size = 0;      // the real file's size as this layer last saw it
    std::vector<Change> unsynced;  // files: since the last fsync
    // Folders: entries now, and as at the last fsync.
    std::map<std::string, int> entries, durable;
    // Folders: the step of the last fsync, or of the creation if there was none. `durable` already
    // holds the changes up to here, so entriesAtCut() leaves them out.
    uint64_t syncedAt = 0;
};

// One name set or removed in one folder. A rename inside the root makes two of these with the same
// step, and that shared step is what keeps its two halves together in an image.
struct EntryChange {
    uint64_t step;
    int folder;
    std::string name;
    int node;  // -1: removed
};

// A write that is counted but not yet made. It carries its own copy of the bytes because the real
// file does not hold them when the image is taken.
struct InFlight {
    int node = -1;
    off_t offset = 0;
    std::string data;
};

class Model {
public:
    // A wrapper holds this from before its step until the result is recorded, so that operations
    // of several threads fall into one order and no image sees half a record. Being recursive, it
    // does not block a thread that comes back in while holding it.
    std::recursive_mutex mutex;
    // Set as the last act of init(). While it is false the wrappers hand their calls straight on.
    bool active = false;

    // Runs once, from model(). Without PL_ROOT it returns early and `active` stays false.
    void init() {
        const char* root = getenv("PL_ROOT");
        if (root == nullptr || *root == '\0') return;
        char resolved[PATH_MAX];
        if (realpath(root, resolved) == nullptr) fail(std::string("PL_ROOT does not exist: ") + root);
        // The resolved path is kept because locate() compares it with other realpath() results; a
        // root given through a symbolic link would otherwise never match.
        root_ = resolved;
        const char* images = getenv("PL_IMAGES");
        // The default lies beside the root, not in it: for "/tmp/home" it is "/tmp/home.images".
        // Images inside the root would become part of the tree being modelled.
        images_ = images ? images : root_ + ".images";
        // Links of an earlier run on the same folder are stale.
        shadow_ = root_ + ".pl-shadow";
        // Link names are node ids, which start at 0 in every run, so a leftover link "0" would
        // make link() in addNode() fail because the name exists.
        if (DIR* old = opendir(shadow_.c_str())) {
            REAL(unlinkat, UnlinkatFn);
            while (dirent* e = readdir(old))
                if (e->d_name[0] != '.') real_unlinkat(dirfd(old), e->d_name, 0);
            closedir(old);
        }
        rawMkdir(shadow_.c_str(), 0700);
        if (const char* seed = getenv("PL_SEED")) seed_ = strtoull(seed, nullptr, 10);
        if (const char* cuts = getenv("PL_CUTS")) {
            // Reading stops at the first piece that is not a number: "10,20,x,30" gives the cuts
            // 10 and 20.
            for (const char* p = cuts; *p;) {
                char* end = nullptr;
                const unsigned long long v = strtoull(p, &end, 10);
                if (end == p) break;
                cuts_.push_back(v);
                p = *end == ',' ? end + 1 : end;
            }
            std::sort(cuts_.begin(), cuts_.end());
        }
        if (const char* count = getenv("PL_COUNT_FILE")) countFile_ = count;
        exitAfterLast_ = getenv("PL_EXIT_AFTER_LAST") && strcmp(getenv("PL_EXIT_AFTER_LAST"), "1") == 0;
        // Whatever is in the folder at the start counts as synced, so an image can lose only what
        // the process does from here on.
        rootNode_ = registerExisting(root_, true);
        active = true;
    }

    uint64_t steps() const { return step_; }
    const std::string& countFile() const { return countFile_; }

    // Absolute, lexically normal form of `path` as seen from `dirfd`.
    std::string absolute(int dirfd, const char* path) const {
        std::string base;
        // An absolute path ignores `dirfd`, as the openat() family does. If the base cannot be
        // found the result is empty, which locate() then rejects, so the caller passes the call
        // through.
        if (path[0] != '/') {
            if (dirfd == AT_FDCWD) {
                char cwd[PATH_MAX];
                if (getcwd(cwd, sizeof cwd) == nullptr) return "";
                base = cwd;
            } else {
                char link[64], target[PATH_MAX];
                // The link under /proc names the folder the descriptor refers to now, so a folder
                // renamed since it was opened still gives its current path.
                snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
                const ssize_t n = readlink(link, target, sizeof target - 1);
                if (n <= 0) return "";
                base.assign(target, static_cast<size_t>(n));
            }
            base += "/";
        }
        base += path;
        std::vector<std::string> parts;
        size_t start = 0;
        while (start <= base.size()) {
            size_t slash = base.find('/', start);
            if (slash == std::string::npos) slash = base.size();
            const std::string part = base.substr(start, slash - start);
            // "/a/b/../c/./d" becomes "/a/c/d". The step back is made on the text alone, without
            // asking the disk.
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = slash + 1;
        }
        std::string out;
        for (const auto& p : parts) out += "/" + p;
        return out.empty() ? "/" : out;
    }

    // The folder node and entry name of a path under the root; false when
    // the path lies elsewhere (or its folder is unknown).
    bool locate(const std::string& path, int& folder, std::string& name) {
        const size_t slash = path.rfind('/');
        name = path.substr(slash + 1);
        const std::string dir = path.substr(0, slash);
        char resolved[PATH_MAX];
        // Only the folder part is resolved. The last name stays as given, since it may not exist
        // yet, and rename and unlink act on the name itself and not on what a link points to.
        if (realpath(dir.c_str(), resolved) == nullptr) return false;
        const std::string real = resolved;
        // The added "/" keeps out siblings that merely begin alike: with the root "/tmp/home", the
        // folder "/tmp/home.images" does not match.
        if (real != root_ && real.compare(0, root_.size() + 1, root_ + "/") != 0) return false;
        struct stat st {};
        if (lstat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        folder = nodeOf(st.st_dev, st.st_ino);
        return folder >= 0;
    }

    // Device and inode number identify a file across renames and across any descriptors open on
    // it, which a path could not do.
    int nodeOf(dev_t dev, ino_t ino) const {
        auto found = byInode_.find({dev, ino});
        return found == byInode_.end() ? -1 : found->second;
    }

    // Pipes, sockets and terminals give -1 here, so writes to them pass through uncounted.
    int nodeOfFd(int fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return -1;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return -1;
        return nodeOf(st.st_dev, st.st_ino);
    }

    // The reference holds until the next addNode(), which may move the whole list in memory. Fetch
    // it again after a call that can register something.
    Node& node(int id) { return nodes_[static_cast<size_t>(id)]; }

    // Counts one mutating step; takes the image first when this step is a
    // cut. `inFlight` is the write about to be made, if any.
    void step(const InFlight* inFlight = nullptr) {
        // The count goes up before the real call, so cut 5 shows the disk after operations 1 to 4.
        // The fifth is absent, except for the torn bytes of a write in flight.
        ++step_;
        while (nextCut_ < cuts_.size() && cuts_[nextCut_] < step_) ++nextCut_;
        if (nextCut_ < cuts_.size() && cuts_[nextCut_] == step_) {
            writeImage(step_, inFlight);
            ++nextCut_;
            // _exit() leaves atEnd() out, so a run that ends here writes no count file.
            if (exitAfterLast_ && nextCut_ == cuts_.size()) _exit(0);
        }
    }

    // A cut listed beyond the last step falls after everything the process
    // did (it idles, then the power goes): one image at step count + 1.
    void cutAfterEnd() {
        // However many cuts are left, one image is taken. With 40 steps and the cuts 10, 100 and
        // 200 this writes cut-41 and is done.
        if (nextCut_ < cuts_.size() && cuts_.back() > step_) {
            writeImage(step_ + 1, nullptr);
            nextCut_ = cuts_.size();
        }
    }

    // A new file or folder that the real call just made at `path`.
    int registerNew(const std::string& path, int folder, const std::string& name) {
        // Must run after the real call, since the new inode can only be read from the disk then. A
        // file moved in from outside arrives with its present content counted as synced.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return -1;
        int id = nodeOf(st.st_dev, st.st_ino);
        if (id < 0) id = addNode(path, st);
        // A new folder starts with no durable entries, and changes inside it count from this step
        // on.
        node(id).syncedAt = step_;
        entryChange(folder, name, id);
        return id;
    }

    // The node of an existing path under the root, registered (as synced)
    // when it was not known yet.
    int existing(const std::string& path) {
        // Call this before a rename or delete: addNode() makes its link from the path, which is
        // gone afterwards.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return -1;
        const int id = nodeOf(st.st_dev, st.st_ino);
        return id >= 0 ? id : addNode(path, st);
    }

    void entryChange(int folder, const std::string& name, int id) {
        Node& dir = node(folder);
        if (id < 0) dir.entries.erase(name);
        else dir.entries[name] = id;
        // The change is logged as well as applied: `entries` gives the folder as it is now, while
        // the log lets an image stop at an earlier point.
        changes_.push_back({step_, folder, name, id});
    }

    // Frees the inode number for a new node but keeps the old one, because `durable` maps and
    // changes_ may still refer to its id.
    void forget(int id) {
        Node& n = node(id);
        byInode_.erase({n.dev, n.ino});
    }

    std::string read(int id, off_t offset, size_t size) {
        Node& n = node(id);
        std::string out;
        // The range is cut to the known size: with a size of 100, reading 50 bytes at 80 gives 20,
        // and reading at or past the end gives an empty string. A failed read gives fewer bytes
        // than asked.
        if (offset >= n.size) return out;
        size = std::min(size, static_cast<size_t>(n.size - offset));
        out.resize(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t r = pread(n.readFd, &out[got], size - got, offset + static_cast<off_t>(got));
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }

    // Call after the step and a successful write, with `old` and `oldSize` taken before it. The
    // new size is the greater of the old size and the write's end, so overwriting the middle of a
    // file leaves it alone.
    void recordWrite(int id, off_t offset, const char* data, size_t size, const std::string& old, off_t oldSize) {
        Node& n = node(id);
        Change c;
        c.step = step_;
        c.offset = offset;
        c.data.assign(data, size);
        c.old = old;
        c.oldSize = oldSize;
        n.unsynced.push_back(std::move(c));
        n.size = std::max(oldSize, offset + static_cast<off_t>(size));
    }

    // `old`: the bytes past newSize, read before the change was made.
    void recordResize(int id, off_t newSize, off_t oldSize, const std::string* old) {
        Node& n = node(id);
        Change c;
        c.step = step_;
        c.truncate = true;
        c.offset = newSize;
        c.oldSize = oldSize;
        // `old` is used only when the file shrinks. Growth replaces no bytes, and undoing it is
        // just a matter of cutting the file back to oldSize.
        if (newSize < oldSize) c.old = *old;
        n.unsynced.push_back(std::move(c));
        n.size = newSize;
    }

    void synced(int id) {
        Node& n = node(id);
        // Syncing a folder saves its names and syncing a file saves its content; neither does the
        // other's work. A synced file in an unsynced folder can therefore still be missing from an
        // image.
        if (n.directory) {
            n.durable = n.entries;
            n.syncedAt = step_;
        } else {
            // The size is compared first, because clearing the list would accept a write that went
            // unseen as part of the synced state.
            checkSize(id);
            n.unsynced.clear();
        }
    }

    void syncedAll() {
        for (size_t i = 0; i < nodes_.size(); ++i) synced(static_cast<int>(i));
    }

    // A file whose real size differs from what this layer saw was written
    // behind its back.
    void checkSize(int id) {
        Node& n = node(id);
        if (n.directory || n.volatileContent || n.readFd < 0) return;
        struct stat st {};
        if (fstat(n.readFd, &st) == 0 && st.st_size != n.size)
            fail("a write this layer did not see changed " + n.shadow + " (size " +
                 std::to_string(st.st_size) + ", expected " + std::to_string(n.size) + ")");
    }

private:
    int registerExisting(const std::string& path, bool synced) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) fail("cannot stat " + path);
        const int id = addNode(path, st);
        if (S_ISDIR(st.st_mode)) {
            if (DIR* dir = opendir(path.c_str())) {
                while (dirent* e = readdir(dir)) {
                    const std::string name = e->d_name;
                    if (name == "." || name == "..") continue;
                    struct stat child {};
                    const std::string full = path + "/" + name;
                    if (lstat(full.c_str(), &child) != 0) continue;
                    if (!S_ISDIR(child.st_mode) && !S_ISREG(child.st_mode)) continue;
                    const int childId = registerExisting(full, synced);
                    // The recursion may have moved nodes_, so the node is looked up again by id
                    // here; a reference taken before the loop could dangle.
                    node(id).entries[name] = childId;
                }
                closedir(dir);
            }
            node(id).durable = node(id).entries;
        }
        return id;
    }

    int addNode(const std::string& path, const struct stat& st) {
        Node n;
        n.directory = S_ISDIR(st.st_mode);
        n.dev = st.st_dev;
        n.ino = st.st_ino;
        n.size = n.directory ? 0 : st.st_size;
        const int id = static_cast<int>(nodes_.size());
        if (!n.directory) {
            // The name decides, once, at registration. Such a file is left out of the write
            // records, and shared writable mappings of it are allowed; SQLite maps its "-shm" file
            // that way.
            n.volatileContent = path.size() > 4 && path.compare(path.size() - 4, 4, "-shm") == 0;
            n.shadow = shadow_ + "/" + std::to_string(id);
            // The hard link keeps the inode in use after the file's last name in the root is gone.
            // Its old bytes stay readable for images, and its inode number cannot pass to another
            // file. Links cannot cross file systems, so the shadow folder must be on the same one
            // as the root.
            if (link(path.c_str(), n.shadow.c_str()) != 0)
                fail("cannot link " + path + " into " + shadow_ + ": " + strerror(errno));
            n.readFd = rawOpen(n.shadow.c_str(), O_RDONLY | O_CLOEXEC);
            if (n.readFd < 0) fail("cannot read " + n.shadow);
        }
        nodes_.push_back(std::move(n));
        byInode_[{st.st_dev, st.st_ino}] = id;
        return id;
    }

    // --- the image -------------------------------------------------------------

    void writeImage(uint64_t cut, const InFlight* inFlight) {
        // The generator depends only on the seed and the cut, so the same seed, cut and sequence
        // of operations give the same image. It also means one cut's draws do not depend on how
        // many cuts came before it.
        std::mt19937_64 random(seed_ * 0x9E3779B97F4A7C15ULL + cut);
        auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
        // Folder entries: each folder's synced entries, plus a prefix of the
        // later changes in the order they were made.
        uint64_t prefixStep = 0;
        // A prefix is given as a step and not as a number of changes. If k falls between the two
        // halves of a rename, both have the chosen step and both are taken, so the image never
        // holds one half because of where the prefix ended.
        if (!changes_.empty() && chance(0.5)) {
            const size_t k = std::uniform_int_distribution<size_t>(0, changes_.size())(random);
            prefixStep = k == 0 ? 0 : changes_[k - 1].step;
        }
        // Unsynced writes: a share of them kept, in order or shuffled.
        const double keepShare = std::vector<double>{0.0, 1.0, 0.5, 0.9, 0.1}[random() % 5];
        // Both draws hold for the whole image: a share of 0 loses every unsynced change, 1 keeps
        // them all. Which changes are kept at the shares between is then drawn one by one in
        // contentAtCut().
        const bool shuffle = chance(0.5);
        // The write torn by the cut: the one in flight, else the newest one.
        int tornNode = -1;
        // When the cut step is an fsync, a rename or another operation that carries no write, the
        // unsynced write with the highest step is torn instead. It shows only if contentAtCut()
        // also keeps it.
        uint64_t tornStep = 0;
        if (inFlight == nullptr || inFlight->node < 0) {
            for (size_t i = 0; i < nodes_.size(); ++i)
                for (const Change& c : nodes_[i].unsynced)
                    if (!c.truncate && c.step >= tornStep) {
                        tornStep = c.step;
                        tornNode = static_cast<int>(i);
                    }
        }
        const std::string top = images_ + "/cut-" + std::to_string(cut);
        rawMkdir(images_.c_str(), 0755);
        // An existing folder is accepted, and files in it are overwritten as they are written
        // again. Names left there by an earlier run are not removed.
        if (rawMkdir(top.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot make " + top);
        std::vector<int> onPath;
        writeFolder(rootNode_, top, prefixStep, keepShare, shuffle, tornNode, tornStep, inFlight, random,
                    onPath);
    }

    // Starts from the synced entries and replays later changes up to the prefix. For a folder
    // synced at step 10 with changes at 8, 12 and 15, a prefix ending at 12 adds the one at 12;
    // the one at 8 is already in `durable`.
    std::map<std::string, int> entriesAtCut(int folder, uint64_t prefixStep) const {
        const Node& dir = nodes_[static_cast<size_t>(folder)];
        std::map<std::string, int> out = dir.durable;
        // A folder synced after the prefix ends keeps its synced state: the prefix can add changes
        // but never take back an fsync.
        const uint64_t upTo = std::max(prefixStep, dir.syncedAt);
        for (const EntryChange& c : changes_) {
            if (c.folder != folder || c.step <= dir.syncedAt || c.step > upTo) continue;
            if (c.node < 0) out.erase(c.name);
            else out[c.name] = c.node;
        }
        return out;
    }

    void writeFolder(int folder, const std::string& target, uint64_t prefixStep, double keepShare, bool shuffle,
                     int tornNode, uint64_t tornStep, const InFlight* inFlight, std::mt19937_64& random,
                     std::vector<int>& onPath) {
        // Holds the folders from the top down to this one, not everything visited, so a node
        // listed in two folders at the cut is written in both.
        onPath.push_back(folder);
        for (const auto& entry : entriesAtCut(folder, prefixStep)) {
            const int id = entry.second;
            const std::string path = target + "/" + entry.first;
            const Node& n = nodes_[static_cast<size_t>(id)];
            if (n.directory) {
                // A folder renamed into itself by an unsynced prefix cannot
                // be on a disk; skip such a loop.
                if (std::find(onPath.begin(), onPath.end(), id) != onPath.end()) continue;
                rawMkdir(path.c_str(), 0755);
                writeFolder(id, path, prefixStep, keepShare, shuffle, tornNode, tornStep, inFlight, random, onPath);
            } else {
                const std::string content = contentAtCut(id, keepShare, shuffle, tornNode, tornStep, inFlight, random);
                const int fd = rawOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || !rawWriteAll(fd, content.data(), content.size(), 0)) fail("cannot write " + path);
                close(fd);
            }
        }
        onPath.pop_back();
    }

    static void apply(std::string& content, const Change& c) {
        if (c.truncate) {
            content.resize(static_cast<size_t>(c.offset));
            return;
        }
        const size_t end = static_cast<size_t>(c.offset) + c.data.size();
        // The file must reach the write's end first, because replace() throws when it starts past
        // the end of the string. A gap before the write fills with zeros, as in a sparse file.
        if (content.size() < end) content.resize(end);
        content.replace(static_cast<size_t>(c.offset), c.data.size(), c.data);
    }

    static void tear(std::string& content, off_t offset, const std::string& data, std::mt19937_64& random) {
        constexpr size_t kSector = 512;
        if (data.empty()) return;
        const size_t begin = static_cast<size_t>(offset);
        // The point may be anywhere from 0, where nothing new arrived, to the full length, where
        // the write is complete and no garbage follows.
        const size_t point = std::uniform_int_distribution<size_t>(0, data.size())(random);
        if (content.size() < begin + point) content.resize(begin + point);
        content.replace(begin, point, data.substr(0, point));
        // The sector holding the point is garbage up to its end (within the write).
        const size_t sectorEnd = std::min(data.size(), ((begin + point) / kSector + 1) * kSector - begin);
        // Sectors are counted from the start of the file, not of the write. For 4096 bytes at 4096
        // and a point of 1000, the sector ends at 5120, so sectorEnd is 1024: bytes 0 to 999 are
        // new, 1000 to 1023 garbage, and the rest stays as it was.
        if (sectorEnd > point) {
            if (content.size() < begin + sectorEnd) content.resize(begin + sectorEnd);
            for (size_t i = point; i < sectorEnd; ++i) content[begin + i] = static_cast<char>(random());
        }
    }

    std::string contentAtCut(int id, double keepShare, bool shuffle, int tornNode, uint64_t tornStep,
                             const InFlight* inFlight, std::mt19937_64& random) {
        Node& n = nodes_[static_cast<size_t>(id)];
        if (n.volatileContent) {
            std::string garbage(static_cast<size_t>(n.size), '\0');
            for (auto& c : garbage) c = static_cast<char>(random());
            return garbage;
        }
        checkSize(id);
        // Reads the file as it is now, through the shadow link, so this works for deleted files
        // too. A write in flight is not in it yet.
        std::string content = read(id, 0, static_cast<size_t>(n.size));
        // Back to the synced state: undo the unsynced changes, newest first.
        for (auto c = n.unsynced.rbegin(); c != n.unsynced.rend(); ++c) {
            // A file of 100 bytes that got 50 at offset 80 has 20 old bytes and an oldSize of 100.
            // Undoing puts the 20 back at 80 and cuts 130 to 100. For a shrink, the string first
            // grows again to take the dropped tail. Newest first matters: an older change's bytes
            // fit only the state it left behind.
            if (content.size() < static_cast<size_t>(c->offset) + c->old.size())
                content.resize(static_cast<size_t>(c->offset) + c->old.size());
            if (!c->truncate || c->offset < c->oldSize)
                content.replace(static_cast<size_t>(c->offset), c->old.size(), c->old);
            content.resize(static_cast<size_t>(c->oldSize));
        }
        std::vector<const Change*> kept;
        for (const Change& c : n.unsynced) {
            if (std::uniform_real_distribution<double>(0, 1)(random) < keepShare) {
                kept.push_back(&c);
            } else if (!c.truncate && random() % 8 == 0 &&
                       static_cast<size_t>(c.offset) + c.data.size() > content.size()) {
                // The size reached the disk, the data did not.
                content.resize(static_cast<size_t>(c.offset) + c.data.size());
            }
        }
        // Shuffling lets a later write reach the disk before an earlier one, so where two overlap
        // the older bytes may win. Without an fsync between them, no order is promised.
        if (shuffle) std::shuffle(kept.begin(), kept.end(), random);
        for (const Change* c : kept) {
            if (id == tornNode && c->step == tornStep) tear(content, c->offset, c->data, random);
            else apply(content, *c);
        }
        // The write in flight comes last, over whatever was kept. It is not in `unsynced`, because
        // it is recorded only after the real call.
        if (inFlight != nullptr && inFlight->node == id) tear(content, inFlight->offset, inFlight->data, random);
        return content;
    }

    std::string root_, images_, shadow_, countFile_;
    uint64_t seed_ = 1;
    std::vector<uint64_t> cuts_;
    size_t nextCut_ = 0;
    bool exitAfterLast_ = false;
    uint64_t step_ = 0;
    int rootNode_ = -1;
    std::vector<Node> nodes_;
    std::map<std::pair<dev_t, ino_t>, int> byInode_;
    std::vector<EntryChange> changes_;
};

// The model is made on first use, which may come before main(), and is never deleted, so calls
// made late in the exit and atEnd() can still use it.
Model& model() {
    static Model* const m = [] {
        auto* created = new Model();
        std::lock_guard<std::recursive_mutex> lock(created->mutex);
        created->init();
        return created;
    }();
    return *m;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// --- the operations ----------------------------------------------------------

bool wantsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

int openTracked(int dirfd, const char* path, int flags, mode_t mode) {
    REAL(openat, OpenatFn);
    Model& m = model();
    // An open that neither creates nor truncates changes nothing on the disk, so it needs no step.
    // Its later writes are recognised by inode, not by how the file was opened.
    if (!m.active || path == nullptr || (flags & (O_CREAT | O_TRUNC)) == 0)
        return real_openat(dirfd, path, flags, mode);
    Lock lock(m.mutex);
    const std::string full = m.absolute(dirfd, path);
    int folder = -1;
    std::string name;
    if (!m.locate(full, folder, name)) return real_openat(dirfd, path, flags, mode);
    struct stat before {};
    const bool existed = lstat(full.c_str(), &before) == 0;
    const int known = existed ? m.existing(full) : -1;
    const bool truncates = existed && (flags & O_TRUNC) != 0 && before.st_size > 0 && S_ISREG(before.st_mode);
    // A step is counted only when the disk will change: the file is new, or it has bytes to lose.
    // Truncating an empty file or opening an existing one with O_CREAT is no step.
    if ((!existed && (flags & O_CREAT)) || truncates) m.step();
    const bool tracked = truncates && known >= 0 && !m.node(known).volatileContent;
    // The old bytes must be read before the real open, which destroys them when it truncates.
    const std::string old = tracked ? m.read(known, 0, static_cast<size_t>(before.st_size)) : std::string();
    const int fd = real_openat(dirfd, path, flags, mode);
    if (fd < 0) return fd;
    if (!existed) {
        m.registerNew(full, folder, name);
    } else if (tracked) {
        m.recordResize(known, 0, before.st_size, &old);
    } else if (truncates && known >= 0) {
        m.node(known).size = 0;
    }
    return fd;
}

ssize_t writeTracked(int fd, const void* buffer, size_t size, off_t offset, bool positioned) {
    REAL(write, WriteFn);
    REAL(pwrite, PwriteFn);
    Model& m = model();
    auto passThrough = [&] {
        return positioned ? real_pwrite(fd, buffer, size, offset) : real_write(fd, buffer, size);
    };
    if (!m.active || size == 0) return passThrough();
    Lock lock(m.mutex);
    const int id = m.nodeOfFd(fd);
    if (id < 0 || m.node(id).directory) return passThrough();
    Node& n = m.node(id);
    if (n.volatileContent) return passThrough();
    if (!positioned) {
        const int fl = fcntl(fd, F_GETFL);
        // An appending write lands at the end of the file wherever the descriptor stands;
        // otherwise the current position counts. It must be read before the real write moves it.
        offset = (fl >= 0 && (fl & O_APPEND)) ? n.size : lseek(fd, 0, SEEK_CUR);
    }
    InFlight inFlight;
    inFlight.node = id;
    inFlight.offset = offset;
    inFlight.data.assign(static_cast<const char*>(buffer), size);
    // The bytes are handed over before the write happens, so that a cut at this very step can show
    // them torn.
    m.step(&inFlight);
    const off_t oldSize = n.size;
    const std::string old = m.read(id, offset, size);
    const ssize_t r = passThrough();
    // A short write is recorded with the bytes that really went out, and a failed one not at all,
    // though its step stays counted. `old` may then be longer than the data, which does no harm:
    // the extra bytes are restored as they already were.
    if (r > 0) m.recordWrite(id, offset, static_cast<const char*>(buffer), static_cast<size_t>(r), old, oldSize);
    return r;
}

int syncTracked(int fd) {
    REAL(fsync, FsyncFn);
    Model& m = model();
    if (!m.active) return real_fsync(fd);
    Lock lock(m.mutex);
    const int id = m.nodeOfFd(fd);
    if (id < 0) return real_fsync(fd);
    // Counted before the real fsync, so a cut at this step can still lose what the call was about
    // to save. From the next step on it is durable.
    m.step();
    const int r = real_fsync(fd);
    // A failed sync leaves the unsynced list as it is, so later images may still drop those
    // writes.
    if (r == 0) m.synced(id);
    return r;
}

int renameTracked(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
    REAL(renameat2, Renameat2Fn);
    Model& m = model();
    if (!m.active) return real_renameat2(olddir, from, newdir, to, flags);
    Lock lock(m.mutex);
    const std::string src = m.absolute(olddir, from), dst = m.absolute(newdir, to);
    int srcFolder = -1, dstFolder = -1;
    std::string srcName, dstName;
    const bool srcInside = m.locate(src, srcFolder, srcName);
    const bool dstInside = m.locate(dst, dstFolder, dstName);
    if (!srcInside && !dstInside) return real_renameat2(olddir, from, newdir, to, flags);
    // An exchange would need both names changed together, which the two entry changes below cannot
    // express, so the run ends here instead of going on with wrong folders.
    if (flags & RENAME_EXCHANGE) fail("renameat2 with RENAME_EXCHANGE is not modelled");
    const int id = srcInside ? m.existing(src) : -1;
    m.step();
    const int r = real_renameat2(olddir, from, newdir, to, flags);
    if (r != 0) return r;
    // The removal goes before the addition, so a rename onto the same name leaves the entry in
    // place. A move out of the root records just the removal, a move into it just the new name.
    if (srcInside) m.entryChange(srcFolder, srcName, -1);
    if (dstInside) {
        if (id >= 0) m.entryChange(dstFolder, dstName, id);
        else m.registerNew(dst, dstFolder, dstName);
    }
    return r;
}

int unlinkTracked(int dirfd, const char* path, int flags) {
    REAL(unlinkat, UnlinkatFn);
    Model& m = model();
    if (!m.active) return real_unlinkat(dirfd, path, flags);
    Lock lock(m.mutex);
    const std::string full = m.absolute(dirfd, path);
    int folder = -1;
    std::string name;
    if (!m.locate(full, folder, name)) return real_unlinkat(dirfd, path, flags);
    // Registering before the delete gives even a file not seen until now its shadow link, so an
    // image that lost the delete can still show its content.
    const int id = m.existing(full);
    m.step();
    const int r = real_unlinkat(dirfd, path, flags);
    if (r != 0) return r;
    m.entryChange(folder, name, -1);
    // Folders have no shadow link to hold their inode. Without this, a new folder given the same
    // number would be taken for the deleted one.
    if (id >= 0 && m.node(id).directory) m.forget(id);  // its number may be used again
    return r;
}

int mkdirTracked(int dirfd, const char* path, mode_t mode) {
    REAL(mkdirat, MkdiratFn);
    Model& m = model();
    if (!m.active) return real_mkdirat(dirfd, path, mode);
    Lock lock(m.mutex);
    const std::string full = m.absolute(dirfd, path);
    int folder = -1;
    std::string name;
    if (!m.locate(full, folder, name)) return real_mkdirat(dirfd, path, mode);
    m.step();
    const int r = real_mkdirat(dirfd, path, mode);
    if (r == 0) m.registerNew(full, folder, name);
    return r;
}

int resizeTracked(int fd, off_t length, bool growOnly, int (*call)(int, off_t, off_t), off_t a, off_t b) {
    Model& m = model();
    if (!m.active) return call(fd, a, b);
    Lock lock(m.mutex);
    const int id = m.nodeOfFd(fd);
    if (id < 0 || m.node(id).directory) return call(fd, a, b);
    Node& n = m.node(id);
    const off_t oldSize = n.size;
    // Reserving space within the current size changes no visible byte, so it is no step. For a
    // file of 10000 bytes, 4096 at offset 4096 ends at 8192 and passes straight through.
    if (growOnly && length <= oldSize) return call(fd, a, b);
    if (!n.volatileContent) m.step();
    // The bytes a shrink drops, read while they are still there.
    const std::string dropped = !n.volatileContent && length < oldSize
                                    ? m.read(id, length, static_cast<size_t>(oldSize - length))
                                    : std::string();
    const int r = call(fd, a, b);
    // Tests for non-zero and not for -1, because posix_fallocate() returns the error number
    // itself.
    if (r != 0) return r;
    if (n.volatileContent) n.size = length;
    else m.recordResize(id, length, oldSize, &dropped);
    return r;
}

int ftruncateCall(int fd, off_t length, off_t) {
    REAL(ftruncate, FtruncateFn);
    return real_ftruncate(fd, length);
}

int fallocateCall(int fd, off_t offset, off_t length) {
    REAL(fallocate, FallocateFn);
    return real_fallocate(fd, 0, offset, length);
}

int posixFallocateCall(int fd, off_t offset, off_t length) {
    REAL(posix_fallocate, PosixFallocateFn);
    return real_posix_fallocate(fd, offset, length);
}

// The mode is fetched only when the flags say the caller passed one; reading a variadic argument
// that is not there is undefined.
mode_t modeArgument(int flags, va_list args) { return wantsMode(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0; }

// "wb+" gives O_RDWR with O_CREAT and O_TRUNC, "r+" gives O_RDWR and counts as writing. Letters
// without a meaning here, such as 'b', are skipped, and an unknown first letter gives -1, which
// leaves the error to the real fopen().
int flagsOfMode(const char* mode, bool& writes) {
    int flags = 0;
    writes = true;
    switch (mode[0]) {
        case 'r': flags = O_RDONLY; writes = false; break;
        case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return -1;
    }
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') {
            flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
            writes = true;
        } else if (*p == 'x') {
            flags |= O_EXCL;
        } else if (*p == 'e') {
            flags |= O_CLOEXEC;
        }
    }
    return flags;
}

FILE* fopenTracked(const char* path, const char* mode, FILE* (*passThrough)(const char*, const char*)) {
    REAL(fdopen, FdopenFn);
    bool writes = false;
    const int flags = mode ? flagsOfMode(mode, writes) : -1;
    if (!model().active || flags < 0 || !writes) return passThrough(path, mode);
    // The C library's fopen() opens files by an internal call that does not come through the
    // replaced open(). Opening here and wrapping the descriptor lets a creation or truncation be
    // counted.
    const int fd = openTracked(AT_FDCWD, path, flags, 0666);
    if (fd < 0) return nullptr;
    std::string fdMode;
    for (const char* p = mode; *p; ++p)
        if (*p != 'x') fdMode += *p;
    // The 'x' is left out because O_EXCL has already done its work in the open; the stream is made
    // on a descriptor that exists.
    FILE* file = real_fdopen(fd, fdMode.c_str());
    if (file == nullptr) close(fd);
    return file;
}

bool trackedStream(FILE* file) {
    Model& m = model();
    if (!m.active || file == nullptr) return false;
    const int fd = fileno(file);
    if (fd < 0) return false;
    Lock lock(m.mutex);
    const int id = m.nodeOfFd(fd);
    return id >= 0 && !m.node(id).directory && !m.node(id).volatileContent;
}

}  // namespace

// --- the interposed functions --------------------------------------------------

extern "C" {

// Lets the host tie its own calls to steps: if this gives 17 once a call has returned, that call's
// operations lie before a cut at 18.
__attribute__((visibility("default"))) unsigned long long powerloss_steps() {
    Model& m = model();
    Lock lock(m.mutex);
    return m.steps();
}

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(AT_FDCWD, path, flags, mode);
}
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(AT_FDCWD, path, flags, mode);
}
__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(dirfd, path, flags, mode);
}
__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openTracked(dirfd, path, flags, mode);
}
// The checked variants that the C library's headers call for a two-argument open in fortified
// builds. They carry no mode, as their flags must not ask for creation.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    return openTracked(AT_FDCWD, path, flags, 0);
}
__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    return openTracked(AT_FDCWD, path, flags, 0);
}
__attribute__((visibility("default"))) int __openat_2(int dirfd, const char* path, int flags) {
    return openTracked(dirfd, path, flags, 0);
}
__attribute__((visibility("default"))) int __openat64_2(int dirfd, const char* path, int flags) {
    return openTracked(dirfd, path, flags, 0);
}
__attribute__((visibility("default"))) int creat(const char* path, mode_t mode) {
    return openTracked(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
__attribute__((visibility("default"))) int creat64(const char* path, mode_t mode) {
    return openTracked(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t size) {
    return writeTracked(fd, buffer, size, 0, false);
}
__attribute__((visibility("default"))) ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    return writeTracked(fd, buffer, size, offset, true);
}
__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
    return writeTracked(fd, buffer, size, offset, true);
}
__attribute__((visibility("default"))) ssize_t writev(int fd, const struct iovec* vector, int count) {
    using WritevFn = ssize_t (*)(int, const struct iovec*, int);
    REAL(writev, WritevFn);
    Model& m = model();
    if (m.active) {
        Lock lock(m.mutex);
        // The failure is limited to tracked files, so writev() to pipes, terminals or files
        // outside the root keeps working.
        const int id = m.nodeOfFd(fd);
        if (id >= 0 && !m.node(id).directory && !m.node(id).volatileContent)
            fail("writev on a tracked file is not modelled");
    }
    return real_writev(fd, vector, count);
}

__attribute__((visibility("default"))) int ftruncate(int fd, off_t length) {
    return resizeTracked(fd, length, false, ftruncateCall, length, 0);
}
__attribute__((visibility("default"))) int ftruncate64(int fd, off_t length) {
    return resizeTracked(fd, length, false, ftruncateCall, length, 0);
}
__attribute__((visibility("default"))) int posix_fallocate(int fd, off_t offset, off_t length) {
    return resizeTracked(fd, offset + length, true, posixFallocateCall, offset, length);
}
__attribute__((visibility("default"))) int posix_fallocate64(int fd, off_t offset, off_t length) {
    return resizeTracked(fd, offset + length, true, posixFallocateCall, offset, length);
}
__attribute__((visibility("default"))) int fallocate(int fd, int mode, off_t offset, off_t length) {
    REAL(fallocate, FallocateFn);
    Model& m = model();
    // Plain mode 0 may grow the file and goes to resizeTracked(). Reserving with
    // FALLOC_FL_KEEP_SIZE alone changes neither size nor content and passes uncounted; other
    // modes, such as punching holes, change bytes and end the run.
    if (m.active && mode != 0) {
        Lock lock(m.mutex);
        const int id = m.nodeOfFd(fd);
        if (id >= 0 && !m.node(id).volatileContent && (mode & ~FALLOC_FL_KEEP_SIZE) != 0)
            fail("fallocate with that mode is not modelled");
        return real_fallocate(fd, mode, offset, length);  // KEEP_SIZE: no visible change
    }
    if (!m.active) return real_fallocate(fd, mode, offset, length);
    return resizeTracked(fd, offset + length, true, fallocateCall, offset, length);
}

__attribute__((visibility("default"))) int fsync(int fd) { return syncTracked(fd); }
__attribute__((visibility("default"))) int fdatasync(int fd) { return syncTracked(fd); }
__attribute__((visibility("default"))) int syncfs(int fd) {
    REAL(syncfs, SyncfsFn);
    Model& m = model();
    if (!m.active) return real_syncfs(fd);
    Lock lock(m.mutex);
    m.step();
    const int r = real_syncfs(fd);
    if (r == 0) m.syncedAll();
    return r;
}
__attribute__((visibility("default"))) void sync() {
    REAL(sync, SyncFn);
    Model& m = model();
    if (!m.active) return real_sync();
    Lock lock(m.mutex);
    m.step();
    real_sync();
    m.syncedAll();
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to) {
    return renameTracked(AT_FDCWD, from, AT_FDCWD, to, 0);
}
__attribute__((visibility("default"))) int renameat(int olddir, const char* from, int newdir, const char* to) {
    return renameTracked(olddir, from, newdir, to, 0);
}
__attribute__((visibility("default"))) int renameat2(int olddir, const char* from, int newdir, const char* to,
                                                     unsigned flags) {
    return renameTracked(olddir, from, newdir, to, flags);
}
__attribute__((visibility("default"))) int unlink(const char* path) { return unlinkTracked(AT_FDCWD, path, 0); }
__attribute__((visibility("default"))) int unlinkat(int dirfd, const char* path, int flags) {
    return unlinkTracked(dirfd, path, flags);
}
__attribute__((visibility("default"))) int rmdir(const char* path) {
    return unlinkTracked(AT_FDCWD, path, AT_REMOVEDIR);
}
__attribute__((visibility("default"))) int remove(const char* path) {
    struct stat st {};
    // remove() takes files and empty folders alike, while unlinkat() must be told which it is. If
    // the path is missing the flag stays 0 and the real call reports the error.
    const bool folder = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    return unlinkTracked(AT_FDCWD, path, folder ? AT_REMOVEDIR : 0);
}
__attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) {
    return mkdirTracked(AT_FDCWD, path, mode);
}
__attribute__((visibility("default"))) int mkdirat(int dirfd, const char* path, mode_t mode) {
    return mkdirTracked(dirfd, path, mode);
}

__attribute__((visibility("default"))) FILE* fopen(const char* path, const char* mode) {
    using FopenFn = FILE* (*)(const char*, const char*);
    REAL(fopen, FopenFn);
    return fopenTracked(path, mode, real_fopen);
}
__attribute__((visibility("default"))) FILE* fopen64(const char* path, const char* mode) {
    using FopenFn = FILE* (*)(const char*, const char*);
    REAL(fopen64, FopenFn);
    return fopenTracked(path, mode, real_fopen64);
}

// Stream writes to a tracked file go straight to its descriptor, so that each
// one is seen; the stream's own buffer stays empty.
__attribute__((visibility("default"))) size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    REAL(fwrite, FwriteFn);
    REAL(fflush, FflushFn);
    if (!trackedStream(file) || size == 0 || count == 0) return real_fwrite(data, size, count, file);
    // Anything other stream functions left in the buffer must reach the file first, or the direct
    // write below would overtake it.
    real_fflush(file);
    const int fd = fileno(file);
    const char* p = static_cast<const char*>(data);
    size_t left = size * count;
    while (left > 0) {
        const ssize_t n = writeTracked(fd, p, left, 0, false);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Counts whole items, as fwrite() must: for 3 items of 4 bytes with 2 bytes left unwritten, it
    // is (12 - 2) / 4 = 2.
    return (size * count - left) / size;
}
__attribute__((visibility("default"))) int fputs(const char* text, FILE* file) {
    using FputsFn = int (*)(const char*, FILE*);
    REAL(fputs, FputsFn);
    if (!trackedStream(file)) return real_fputs(text, file);
    const size_t n = strlen(text);
    return fwrite(text, 1, n, file) == n ? 1 : EOF;
}
__attribute__((visibility("default"))) int fclose(FILE* file) {
    REAL(fclose, FcloseFn);
    if (trackedStream(file)) {
        Model& m = model();
        Lock lock(m.mutex);
        // The id is taken before closing, because the stream and its descriptor cannot be asked
        // afterwards.
        const int id = m.nodeOfFd(fileno(file));
        const int r = real_fclose(file);
        // Closing flushes the stream's buffer, so bytes put there by a function not wrapped here
        // show up now as a size that does not match.
        if (id >= 0) m.checkSize(id);
        return r;
    }
    return real_fclose(file);
}

__attribute__((visibility("default"))) void* mmap(void* address, size_t length, int protection, int flags, int fd,
                                                  off_t offset) {
    REAL(mmap, MmapFn);
    // A private mapping never changes the file and a read-only one cannot be written through, so
    // just shared writable mappings are checked: stores through them reach the file without any
    // call.
    if ((protection & PROT_WRITE) && (flags & MAP_SHARED) && fd >= 0) {
        Model& m = model();
        if (m.active) {
            Lock lock(m.mutex);
            const int id = m.nodeOfFd(fd);
            if (id >= 0 && !m.node(id).directory && !m.node(id).volatileContent)
                fail("a shared writable mapping of a tracked file is not modelled");
        }
    }
    return real_mmap(address, length, protection, flags, fd, offset);
}
__attribute__((visibility("default"))) void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                                                    off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

}  // extern "C"

namespace {

// When the process ends normally: the cut after the end, if one is asked
// for, and the number of steps.
__attribute__((destructor)) void atEnd() {
    Model& m = model();
    if (!m.active) return;
    Lock lock(m.mutex);
    // Taking this image does not advance the counter: after 40 steps the image may be cut-41 while
    // the file below still says 40.
    m.cutAfterEnd();
    if (m.countFile().empty()) return;
    const std::string text = std::to_string(m.steps()) + "\n";
    // Written with the raw functions, so that the report is not itself an operation of the
    // simulated process.
    const int fd = rawOpen(m.countFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        rawWriteAll(fd, text.data(), text.size(), 0);
        close(fd);
    }
}

}  // namespace
