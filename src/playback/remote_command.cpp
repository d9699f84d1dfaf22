/*
 * Carries out a one-line text command by writing a setting or calling the target.
 * HandleRemoteTopic deals with skin topics first and ends there; other topics may be stored as a
 * song to play and are then compared with the command words. Stop and pause only leave a setting
 * behind, while play and quit call the target directly. Lengths are counted in UTF-8 characters,
 * not bytes. DdeErrorText separately turns error codes into messages.
 */
#include "playback/remote_command.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "settings/settings_store.h"

namespace sorvel {

namespace {

// Bytes after the first in a UTF-8 character have the bits 10xxxxxx. In "é", stored as C3 A9, A9
// matches and C3 does not.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset where the character after the first `count` characters of a UTF-8 text starts.
size_t OffsetOfCharacter(std::string_view text, size_t count) {
  // A text with fewer characters gives its full size, so the result is always a valid start for
  // substr. For "aéb" and a count of 2 the offset is 3: one byte for "a", two for "é".
  size_t at = 0;
  for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && IsContinuationByte(static_cast<unsigned char>(text[at]))) ++at;
  }
  return at;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += IsContinuationByte(c) ? 0 : 1;
  return count;
}

// Changes only A to Z, whatever the locale, so the bytes of longer UTF-8 characters stay as they
// are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The DDE library's error codes and the texts its error box shows for them.
// "\n\r" is how these texts were written: a line feed, then a carriage return.
constexpr std::array<std::pair<uint32_t, const char*>, 18> kDdeErrorTexts = {{
    {0x4000, "A request for a synchronous advise transaction has timed out."},
    {0x4001, "The response to the transaction caused the DDE_FBUSY bit to be set."},
    {0x4002, "A request for a synchronous data transaction has timed out."},
    {0x4003,
     "A DDEML function was called without first calling the DdeInitialize function,\n\ror an invalid "
     "instance identifier\n\rwas passed to a DDEML function."},
    {0x4004,
     "An application initialized as APPCLASS_MONITOR has\n\rattempted to perform a DDE transaction,\n\ror an "
     "application initialized as APPCMD_CLIENTONLY has \n\rattempted to perform server transactions."},
    {0x4005, "A request for a synchronous execute transaction has timed out."},
    {0x4006, "A parameter failed to be validated by the DDEML."},
    {0x4007, "A DDEML application has created a prolonged race condition."},
    {0x4008, "A memory allocation failed."},
    {0x4009, "A transaction failed."},
    {0x400A, "A client's attempt to establish a conversation has failed."},
    {0x400B, "A request for a synchronous poke transaction has timed out."},
    {0x400C, "An internal call to the PostMessage function has failed. "},
    {0x400D, "Reentrancy problem."},
    {0x400E,
     "A server-side transaction was attempted on a conversation\n\rthat was terminated by the client, or the "
     "server\n\rterminated before completing a transaction."},
    {0x400F, "An internal error has occurred in the DDEML."},
    {0x4010, "A request to end an advise transaction has timed out."},
    {0x4011,
     "An invalid transaction identifier was passed to a DDEML function.\n\rOnce the application has returned "
     "from an XTYP_XACT_COMPLETE callback,\n\rthe transaction identifier for that callback is no longer valid."},
}};

}  // namespace

bool IsCommandWord(std::string_view topic) {
  // Keep this list in step with the comparisons in HandleRemoteTopic.
  for (const char* word : {"stop", "pause", "play", "quit"}) {
    if (EqualsIgnoringCase(topic, word)) return true;
  }
  return false;
}

// Only the first three letters count, in either case; what follows them is not looked at.
bool IsSkinTopic(std::string_view topic) { return topic.size() >= 3 && EqualsIgnoringCase(topic.substr(0, 3), "bmp"); }

std::string CutTopic(std::string_view topic) {
  // Cutting at a character's start keeps a multi-byte character from being split.
  return std::string(topic.substr(0, OffsetOfCharacter(topic, kMaxTopicLength)));
}

void HandleRemoteTopic(std::string_view topic, SettingsStore& settings, RemoteCommandTarget& target) {
  if (IsSkinTopic(topic)) {
    // The picture path follows a separator character ("bmp:/path/skin.bmp"). The window
    // restores "BMPFile" as its background at the next start, so only a picture that is
    // there is kept; the command is no song and no command word.
    const std::string picture(topic.substr(OffsetOfCharacter(topic, 4)));
    struct stat info {};
    // A bare "bmp" leaves the path empty and stores nothing. stat follows links, so a link to a
    // regular file is accepted, but a folder is not.
    if (!picture.empty() && ::stat(picture.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      settings.WriteProfileString(kSettingsSection, "BMPFile", picture);
    }
    return;
  }
  // The longest command word, "pause", has five characters, so no command word is ever stored as a
  // song.
  if (static_cast<uint8_t>(CharacterCount(topic)) > 5) {
    settings.WriteProfileString(kSettingsSection, "PlaySPC", topic);
  }
  if (EqualsIgnoringCase(topic, "stop")) {
    settings.WriteProfileString(kSettingsSection, "Stop", "1");
  } else if (EqualsIgnoringCase(topic, "pause")) {
    settings.WriteProfileString(kSettingsSection, "Pause", "1");
  } else if (EqualsIgnoringCase(topic, "play")) {
    target.RemotePlay();
  } else if (EqualsIgnoringCase(topic, "quit")) {
    target.RemoteQuit();
  }
}

// The system's reason is used only for a code that the table lacks. 0x4009 gives "A transaction
// failed." alone, while 0x4012 gives the general text with the reason on a second line.
std::string DdeErrorText(uint32_t code, std::string_view systemReason) {
  for (const auto& [known, text] : kDdeErrorTexts) {
    if (known == code) return text;
  }
  std::string text = "Unrecognised error type.";
  if (!systemReason.empty()) {
    text += '\n';
    text += systemReason;
  }
  return text;
}

}  // namespace sorvel
