#include "ui/savelogic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "document/geoxml.h"
#include "document/outdoc.h"
#include "document/thsrvc.h"
#include "document/treehost.h"
#include "platform/treenodes.h"
#include "ui/openlogic.h"

const char* const kNoDataInstruction = "No data to save.";
const char* const kNoDataContent =
    "Please transfer waypoints, routes or tracks from the left panel to the center panel, then select your "
    "desired output format and press the \"Save\" button again...";
const char* const kCannotOverwrite = "The specified file already exists and cannot be overwritten.";
const char* const kLinkToNothing = "The specified file is a link to a file that does not exist.";
const char* const kLinkToNoFile = "The specified file is a link to something that is not a file.";

std::string DefaultExtension(int Tag, int Entry) {
  const TOutputFormat* f = OutputFormat(Tag);
  if (!f || f->entries.empty()) return {};
  if (!f->extensionByEntry) return f->entries.front().extension;
  if (Entry < 1 || Entry > static_cast<int>(f->entries.size())) return {};
  return f->entries[static_cast<size_t>(Entry - 1)].extension;
}

std::string SaveTargetName(const std::string& FileName, int Tag, int Entry) {
  if (!LowerExtension(FileName).empty()) return FileName;
  return FileName + DefaultExtension(Tag, Entry);
}

TSaveWarning NothingStoredWarning(int Tag) {
  const TOutputFormat* f = OutputFormat(Tag);
  std::vector<const char*> kinds;
  for (int list = 1; list <= 3; ++list)
    if (f && f->Stores(list)) kinds.push_back(list == 1 ? "waypoints" : list == 2 ? "routes" : "tracks");
  std::string stored;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) stored += i + 1 == kinds.size() ? " and " : ", ";
    stored += kinds[i];
  }
  std::string why = "This file format can store none of the items in the output lists.";
  if (!stored.empty())
    why = "This file format can only store " + stored + ", and the output lists hold none.";
  return {"Nothing was saved.",
          why + " No file was written; an existing file of that name is left as it was."};
}

std::optional<TSaveWarning> SaveWarning(int Tag, int RouteCount, int TrackCount) {
  const TOutputFormat* f = OutputFormat(Tag);
  if (!f) return std::nullopt;
  if (f->onlyFirst == 2 && RouteCount > 1)
    return TSaveWarning{"Only the first route will be saved.", "This file format can not store more than one route."};
  if (f->onlyFirst == 3 && TrackCount > 1)
    return TSaveWarning{"Only the first track will be saved.", "This file format can not store more than one track."};
  return std::nullopt;
}

int ISaveCalls::Open(const char* Name, int Flags, unsigned Mode) {
  return open(Name, Flags, static_cast<mode_t>(Mode));
}
int ISaveCalls::Fsync(int Fd) { return fsync(Fd); }
int ISaveCalls::Rename(const char* From, const char* To) { return std::rename(From, To); }

namespace {

ISaveCalls g_systemCalls;
ISaveCalls* g_saveCalls = &g_systemCalls;

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string CannotWrite(const std::string& Target) { return "Cannot write file \"" + Target + "\""; }

// The new file beside the target that a save writes. It is made under a name no file has
// (never following a link there) and all writing goes through the descriptor it was made
// with, so nothing another process puts at that name later receives the data. Removed on
// every exit unless it replaced the target.
class TSaveFile {
 public:
  // False when the folder takes no new file.
  bool Create(const std::string& Target) {
    const std::string folder = FolderOf(Target);
    // The target's extension stays, so the name says what the file holds.
    const std::string ext = LowerExtension(Target).empty() ? "" : Target.substr(Target.find_last_of('.'));
    for (;;) {
      std::string r;
      RandomString(8, r);
      std::string name = folder + "/.trackmill-" + r + ext;
      // The mode a newly made target gets (the umask applies); a replaced target's mode is
      // given to the file once it is written.
      fd_ = g_saveCalls->Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        if (fstat(fd_, &made_) != 0) {
          unlink(name.c_str());
          return false;
        }
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
  }
  ~TSaveFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty() && StillOurs()) unlink(name_.c_str());
  }

  // Where the writer's bytes go as they are made.
  int Fd() const { return fd_; }

  // Gives the file the mode of the target it replaces and puts it on disk, so that a power
  // cut after the rename cannot leave an empty target.
  bool Finish(const std::string& Target) {
    struct stat old{};
    if (stat(Target.c_str(), &old) == 0 && fchmod(fd_, old.st_mode & 07777) != 0) return false;
    return g_saveCalls->Fsync(fd_) == 0;
  }
  // The name must still be the file made here: a rename moves whatever the name holds.
  bool StillOurs() const {
    struct stat now{};
    return lstat(name_.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made_.st_dev &&
           now.st_ino == made_.st_ino;
  }
  // Renames the file over the target.
  bool Rename(const std::string& Target) {
    if (g_saveCalls->Rename(name_.c_str(), Target.c_str()) != 0) return false;
    name_.clear();
    close(fd_);
    fd_ = -1;
    const std::string folder = FolderOf(Target);
    if (int dir = g_saveCalls->Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); dir >= 0) {
      g_saveCalls->Fsync(dir);  // the rename itself; a folder that refuses this still holds the file
      close(dir);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::string name_;
  struct stat made_{};
};

TWriterHook g_writerHook;

// The file a save replaces when the user names Target: Target itself, or for a symbolic link
// the file at the end of its chain of links, each relative one read from its own folder.
// Path is left empty when there is nothing at Target.
std::optional<std::string> ResolveTarget(const std::string& Target, std::string& Path) {
  Path.clear();
  struct stat st{};
  // Nothing there to replace: whether the file can be made is the writer's part.
  if (lstat(Target.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    char* real = realpath(Target.c_str(), nullptr);
    if (!real) {
      // A loop of links leads to no file either.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::string(kLinkToNothing);
      return std::string(kCannotOverwrite);
    }
    Path = real;
    free(real);
    if (lstat(Path.c_str(), &st) != 0) return std::string(kLinkToNothing);
    if (!S_ISREG(st.st_mode)) return std::string(kLinkToNoFile);
  } else {
    Path = Target;
    if (!S_ISREG(st.st_mode)) return std::string(kCannotOverwrite);
  }
  // Write bits cleared means read-only, also for a user whom the system would let write.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(Path.c_str(), W_OK) != 0 ||
      access(FolderOf(Path).c_str(), W_OK) != 0)
    return std::string(kCannotOverwrite);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReplaceRefusal(const std::string& Target) {
  std::string path;
  return ResolveTarget(Target, path);
}

void SetWriterHook(TWriterHook Hook) { g_writerHook = std::move(Hook); }

ISaveCalls* SetSaveCalls(ISaveCalls* Calls) {
  ISaveCalls* previous = g_saveCalls == &g_systemCalls ? nullptr : g_saveCalls;
  g_saveCalls = Calls ? Calls : &g_systemCalls;
  return previous;
}

namespace {

// Whether the output lists hold an item of a kind the format writes.
bool StoresAnyListed(const TOutputFormat& Format, ITreeHost& Host) {
  return (Format.Stores(1) && Host.WaypointsTree().Items.TopCount() > 0) ||
         (Format.Stores(2) && Host.RoutesTree().Items.TopCount() > 0) ||
         (Format.Stores(3) && Host.TracksTree().Items.TopCount() > 0);
}

}  // namespace

std::optional<std::string> SaveOutput(const std::string& Target, int Tag, int Entry, bool* Written) {
  if (Written) *Written = false;
  const TOutputFormat* format = OutputFormat(Tag);
  if (!format) return std::string("Cannot save file");
  // The file replaced: Target, or the one a link at Target leads to. The writer is still told
  // the name the user chose.
  std::string replaced;
  if (auto refusal = ResolveTarget(Target, replaced)) return refusal;
  if (replaced.empty()) replaced = Target;
  ITreeHost& host = TreeHost();
  // A format given none of the kinds it stores would at best make an empty file, which must
  // not take the place of the old one.
  if (!StoresAnyListed(*format, host)) return std::nullopt;
  TSaveFile out;
  // The folder takes no new file: the writer could not have made one either.
  if (!out.Create(replaced)) return std::string(format->failure);

  // A save starts from fresh file information, as every new data module does.
  FileInfo = CreationFileInfo();
  const TOutDocument doc =
      BuildOutputDocument(host.WaypointsTree().Items, host.RoutesTree().Items, host.TracksTree().Items);
  TOutFile file(Target, out.Fd());
  int rc = 0;
  try {
    rc = g_writerHook ? g_writerHook(doc, file, Tag, Entry) : format->writer(doc, file, Entry);
  } catch (...) {
    // A writer stopped by a full disk is a write failure like any other; other exceptions
    // pass through.
    if (file.Failed()) return CannotWrite(Target);
    throw;
  }
  if (rc == 0) return std::string(format->failure);
  if (rc == -1 && format->compressFailure) return std::string(format->compressFailure);
  if (!file.Made()) return std::nullopt;  // the format had nothing to write; the old file stays
  if (!file.Flush() || !out.Finish(replaced) || !out.StillOurs()) return CannotWrite(Target);
  if (!out.Rename(replaced)) {
    // Only a file that is there and could not be replaced is named as such; a rename can
    // also fail with no file of that name.
    struct stat st{};
    return lstat(replaced.c_str(), &st) == 0 ? std::string(kCannotOverwrite) : CannotWrite(Target);
  }
  if (Written) *Written = true;
  return std::nullopt;
}
