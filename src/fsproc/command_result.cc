// The text form of a finished command and the error of a failed checked call.
#include "fsproc/command_result.h"

namespace fylo {

namespace {

// Copies out the blocks of one side in their order. Both alternatives hold the same type, so only
// the index tells them apart.
strevo::ByteData::Chunks side(const std::vector<CommandResult::Chunk>& chunks, std::size_t index) {
  std::vector<strevo::Bytes> blocks;
  for (const CommandResult::Chunk& c : chunks) {
    if (c.index() == index) blocks.push_back(index == 0 ? std::get<0>(c) : std::get<1>(c));
  }
  return strevo::ByteData::Chunks(std::move(blocks));
}

}  // namespace

// The two sides are built from the member, since the parameter has been moved from by then; this
// needs chunks_ declared before out_ and err_.
CommandResult::CommandResult(std::vector<std::string> command, std::int32_t exitCode,
                             std::vector<Chunk> chunks)
    : command_(std::move(command)),
      exitCode_(exitCode),
      chunks_(std::move(chunks)),
      out_(side(chunks_, 0)),
      err_(side(chunks_, 1)) {}

std::string CommandResult::toString() const {
  std::string text = "Result of ";
  if (!command_.empty()) text += command_[0];
  // The command {"ls", "-l"} with code 2 starts the text as "Result of ls…: 2".
  if (command_.size() > 1) text += "\u2026";
  text += ": " + std::to_string(exitCode_) + "\n";
  for (const Chunk& c : chunks_)
    text += (c.index() == 0 ? std::get<0>(c) : std::get<1>(c)).toString();
  return text;
}

// The base is initialised first, so the text is taken before the result is moved into the member.
SubprocessException::SubprocessException(CommandResult result)
    : vantle::base::Exception("fylo.SubprocessException", result.toString(), nullptr),
      result_(std::move(result)) {}

}  // namespace fylo
