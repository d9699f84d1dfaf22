// The command socket's message reader and the topic rules.
//
// Checks: a message read whole encodes back to exactly the bytes read, and every shorter
// beginning of it reads as incomplete; a refused message says why; a topic read from a message
// can be sent; and the topic, cut as the server cuts it, goes through the remote-command rules
// (here into a settings store in memory) without harm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "playback/command_socket.h"
#include "playback/remote_command.h"
#include "settings/settings_store.h"
#include "songfiles/tag_text.h"

namespace {

class CountingTarget final : public sorvel::RemoteCommandTarget {
 public:
  void RemotePlay() override { ++calls; }
  void RemoteQuit() override { ++calls; }
  void RemoteShowWindow() override { ++calls; }
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  if (size > 2 * kMaxCommandMessageBytes) return 0;
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  const ParsedMessage parsed = ParseCommandMessage(received);
  switch (parsed.status) {
    case ParseStatus::kRefused: fuzz::Check(!parsed.reason.empty(), "a refused message without a reason"); break;
    case ParseStatus::kIncomplete:
      fuzz::Check(size < kMaxCommandMessageBytes + 1, "more than a whole message is still incomplete");
      break;
    case ParseStatus::kComplete: {
      fuzz::Check(EncodeCommandMessage(parsed.message) == received, "a message does not encode to its bytes");
      for (size_t cut = 0; cut < size; cut += 1 + cut / 8) {
        fuzz::Check(ParseCommandMessage(received.substr(0, cut)).status == ParseStatus::kIncomplete,
                    "the beginning of a whole message is not incomplete");
      }
      std::string reason;
      fuzz::Check(TopicCanBeSent(parsed.message.topic, &reason) || parsed.message.kind != CommandKind::kTopic,
                  "a topic that was read cannot be sent");
      const std::string topic = CutTopic(parsed.message.topic);
      fuzz::Check(IsValidUtf8(topic), "a cut topic is not UTF-8");
      static SettingsStore settings;
      CountingTarget target;
      HandleRemoteTopic(topic, settings, target);
      break;
    }
  }
  // Any text as a topic.
  std::string reason;
  if (TopicCanBeSent(received, &reason)) {
    const std::string bytes = EncodeCommandMessage({CommandKind::kTopic, std::string(received)});
    const ParsedMessage again = ParseCommandMessage(bytes);
    fuzz::Check(again.status == ParseStatus::kComplete && again.message.topic == received,
                "a topic that can be sent does not read back");
  }
  return 0;
}
