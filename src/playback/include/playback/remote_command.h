// Remote commands: what the player does with the topic of a connection to its
// command service ("Sorvel"). Another program, or a second copy of the player
// handing over its command-line argument, opens a conversation whose topic is
// the command; nothing else is exchanged. Most commands are left as requests in
// the settings, which the player window's next tick carries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel {

class SettingsStore;

// The commands that act at once instead of through a settings request.
class RemoteCommandTarget {
 public:
  virtual ~RemoteCommandTarget() = default;
  // "play": start the loaded song's output again on the selected core.
  virtual void RemotePlay() = 0;
  // "quit": end the player window's loop; the program shuts down as usual.
  virtual void RemoteQuit() = 0;
  // A second copy started without an argument: show the window (hidden, minimised or
  // not) and raise it, so that a window hidden with no tray icon can be reached again.
  virtual void RemoteShowWindow() = 0;
};

// A topic reaches the command handler with at most this many characters; a
// longer one (a long file path) is cut and so does not play.
inline constexpr size_t kMaxTopicLength = 99;

// The first kMaxTopicLength characters of `topic` (UTF-8; a character is never split).
std::string CutTopic(std::string_view topic);

// Whether a topic is one of the four command words "stop", "pause", "play", "quit" (any case).
bool IsCommandWord(std::string_view topic);
// Whether a topic is the skin command: it begins with "bmp" (any case).
bool IsSkinTopic(std::string_view topic);

// Acts on one topic, as given (cut it first with CutTopic):
//  - a topic beginning with "bmp" (any case) is a skin and nothing else: the text
//    after its fourth character, when it names an existing regular file, is
//    stored in "BMPFile", the background skin the window restores at its next
//    start; no other key changes;
//  - any other topic longer than five characters (its length taken modulo 256)
//    is a file to play: "PlaySPC" = topic;
//  - "stop" and "pause" (any case) write "Stop" / "Pause" = "1";
//  - "play" and "quit" (any case) call the target.
// Every connection is accepted whatever the topic, so there is no result.
void HandleRemoteTopic(std::string_view topic, SettingsStore& settings, RemoteCommandTarget& target);

// The "DDE Error" box's text for an error code of the platform's DDE library
// (0x4000 to 0x4011). Any other code, and so every failure of our own IPC,
// gives "Unrecognised error type." followed by `systemReason` on a second line
// when there is one.
std::string DdeErrorText(uint32_t code, std::string_view systemReason);

inline constexpr char kDdeErrorTitle[] = "DDE Error";

}  // namespace sorvel
