/*
 * Detects outputs of a command that would clash with its inputs or with each other.
 * FindStreamCollision first turns each listed stream into a StreamIdentity by way of stat or
 * fstat, then compares each output with the streams listed before it and words the first clash it
 * meets. The identities are a snapshot of the moment they are taken; files created or replaced
 * later are not noticed.
 */
#include "base/stream_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/descriptor_name.h"
#include "base/message_quote.h"

namespace groupsynth {

namespace {

StreamIdentity IdentifyStat(const struct stat& info) {
  StreamIdentity identity;
  identity.Known = true;
  identity.Exists = true;
  identity.Data = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
  identity.Device = info.st_dev;
  identity.Inode = info.st_ino;
  return identity;
}

StreamIdentity IdentifyDescriptor(int descriptor) {
  struct stat info {};
  // A failure, as on a closed descriptor, gives the default identity, whose Known is false, so the
  // stream matches nothing.
  if (fstat(descriptor, &info) != 0) return {};
  return IdentifyStat(info);
}

// A name that does not exist: the folder it would be created in, as the
// atomic file opens it, and its last component.
StreamIdentity IdentifyNewName(const std::string& path) {
  struct stat folder {};
  if (stat(FolderOf(path).c_str(), &folder) != 0) return {};
  StreamIdentity identity;
  // Exists stays false, because the numbers below are the folder's. IsSameOutput compares that
  // flag, so a new name cannot be taken for an existing stream.
  identity.Known = true;
  identity.Device = folder.st_dev;
  identity.Inode = folder.st_ino;
  identity.NewName = BaseOf(path);
  return identity;
}

// How a message shows an output's name: "-" as it is, others quoted.
std::string ShowName(const CommandStream& stream) {
  const std::string shown =
      stream.Name == "-" ? stream.Name : QuoteForMessage(stream.Name);
  return stream.Option.empty() ? shown : stream.Option + " " + shown;
}

bool Collide(const CommandStream& earlier, const StreamIdentity& a,
             const StreamIdentity& b) {
  // Only the earlier stream's kind is asked for; the caller has made sure that the later one is an
  // output.
  return earlier.Output ? IsSameOutput(a, b) : WritesOverInput(a, b);
}

std::string DescribeCollision(const CommandStream& earlier,
                              const CommandStream& output) {
  const bool outputToStandard = WritesToStandardOutput(output.Name);
  if (outputToStandard && earlier.Output &&
      WritesToStandardOutput(earlier.Name)) {
    return ShowName(earlier) + " and " + ShowName(output) +
           " both ask for standard output; send one elsewhere";
  }
  // Reached when the earlier stream is an input, or an output that was not given as standard
  // output, for example when standard output is redirected into the input file.
  if (outputToStandard) {
    return ShowName(output) + ": standard output is " + earlier.Called +
           "; send it elsewhere";
  }
  return ShowName(output) + " names " + earlier.Called +
         "; choose another name";
}

}  // namespace

StreamIdentity IdentifyInput(const std::string& name) {
  if (name == "-") return IdentifyDescriptor(STDIN_FILENO);
  struct stat info {};
  if (name.empty() || stat(name.c_str(), &info) != 0) return {};
  return IdentifyStat(info);
}

StreamIdentity IdentifyOutput(const std::string& name) {
  ResolvedName resolved;
  if (name.empty() || !ResolveName(name, resolved)) return {};
  if (resolved.Descriptor >= 0) return IdentifyDescriptor(resolved.Descriptor);
  struct stat info {};
  // Any failure of stat leads on to the new-name path, not just a missing file. If the folder
  // cannot be examined either, the identity stays unknown.
  if (stat(resolved.Target.c_str(), &info) == 0) return IdentifyStat(info);
  return IdentifyNewName(resolved.Target);
}

bool IsSameOutput(const StreamIdentity& a, const StreamIdentity& b) {
  // NewName is empty for existing streams. For new names it decides, since two new files in one
  // folder share its device and inode.
  return a.Known && b.Known && a.Exists == b.Exists && a.Device == b.Device &&
         a.Inode == b.Inode && a.NewName == b.NewName;
}

bool WritesOverInput(const StreamIdentity& input,
                     const StreamIdentity& output) {
  // Asking Data of the input alone is enough, since equal device and inode numbers mean one file.
  // An output that does not exist yet has nothing to write over.
  return input.Known && output.Known && input.Exists && output.Exists &&
         input.Data && input.Device == output.Device &&
         input.Inode == output.Inode;
}

Status FindStreamCollision(std::span<const CommandStream> streams) {
  std::vector<StreamIdentity> identities;
  identities.reserve(streams.size());
  for (const CommandStream& stream : streams) {
    identities.push_back(stream.Output ? IdentifyOutput(stream.Name)
                                       : IdentifyInput(stream.Name));
  }
  for (std::size_t later = 0; later < streams.size(); ++later) {
    // Inputs are skipped here, so an input listed after an output is not compared with it: list
    // the inputs first. For one input and then outputs A and B, the pairs tried are A with the
    // input, B with the input, and B with A.
    if (!streams[later].Output) continue;
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (!Collide(streams[earlier], identities[earlier], identities[later])) {
        continue;
      }
      return Status::Failure(
          StatusCode::InvalidArgument,
          DescribeCollision(streams[earlier], streams[later]));
    }
  }
  return Status::Success();
}

}  // namespace groupsynth
