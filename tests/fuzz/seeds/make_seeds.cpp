// Makes the generated part of every fuzz target's seed corpus from the project's own tools (SPC
// image builder, SPC700 assembler, RAR writer, the picture and region writers):
//   fuzz_seeds <corpus folder> <demo song>
// writes <corpus folder>/<target>/<name> for each seed. The files are kept in the tree; run it
// again after a change to an input format.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "skin/dib_image.h"
#include "skin/region_file.h"
#include "support/rar_writer.h"
#include "tools/spc700_assembler.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace sorvel;
using namespace sorvel::test;
using Bytes = std::vector<uint8_t>;

// Builds small inputs in memory and writes them as files, one folder per fuzz target. The main
// function stores the corpus root, then calls one function per kind of input, and these pass their
// bytes to Seed, which does the writing. The root must be set before the first of these calls. A
// failed seed doesn't end the run: it clears a shared flag that main turns into the exit status.
// The byte layouts repeat what the targets parse, so the two sides have to change together.
std::filesystem::path gRoot;
// Goes from true to false and not back, so one failure decides the exit status even when later
// seeds succeed.
bool gOk = true;

// A folder that can't be created throws and ends the run, while a file that can't be opened only
// clears gOk. An existing seed of the same name is replaced whole.
void Seed(const char* target, const std::string& name, const Bytes& bytes) {
  const auto folder = gRoot / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) gOk = false;
}

// A plain literal passed here ends at its first zero byte, because string_view measures it like a
// C string. Seeds with zeros inside must come as Bytes or as a string that knows its size.
void Seed(const char* target, const std::string& name, std::string_view text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}

// Puts the choices or kind byte in front, which the targets read as data[0] before they take the
// rest as the file.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes bytes{first};
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// A voice keyed on over a one-block looping BRR sample, and a loop that polls timer 0 and
// writes the ports: enough for a load to make sound.
constexpr char kSongProgram[] = R"(
        MOV $F2,#$5D
        MOV $F3,#$03      // DIR $0300
        MOV $F2,#$00
        MOV $F3,#$7F      // VOL L
        MOV $F2,#$01
        MOV $F3,#$7F      // VOL R
        MOV $F2,#$03
        MOV $F3,#$10      // PITCH H
        MOV $F2,#$05
        MOV $F3,#$00      // ADSR off: GAIN
        MOV $F2,#$07
        MOV $F3,#$7F
        MOV $F2,#$0C
        MOV $F3,#$7F      // MVOL L
        MOV $F2,#$1C
        MOV $F3,#$7F      // MVOL R
        MOV $F2,#$4C
        MOV $F3,#$01      // KON voice 0
        MOV $FA,#$40
        MOV $F1,#$01
loop:   MOV A,$FD
        BEQ loop
        INC $F4
        MOV $F5,A
        BRA loop
)";

void SongSeeds(const std::filesystem::path& demoSong) {
  // The origin given to the assembler must be the address the code is loaded at below, or absolute
  // references to labels would miss.
  const Bytes program = Assemble(kSongProgram, 0x0200);
  // One sample directory entry, low bytes first: start $0400 and loop $0400, so the sample repeats
  // from its beginning.
  const Bytes directory{0x00, 0x04, 0x00, 0x04};
  // One BRR block is nine bytes, a header and eight of sample data. Header $B3 means shift 11,
  // filter 0 and both the loop and end bits set; without the loop bit the voice would stop after
  // 16 samples.
  const Bytes sample{0xB3, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  SpcImageBuilder spc;
  spc.Ram(0x0200, program).Ram(0x0300, directory).Ram(0x0400, sample).SongTitle("Seed");
  Bytes image = spc.Bytes();
  // The target takes the speed from bits 1-3 and adds one: 0x02 is an SPC file at speed 2.
  Seed("song_file", "spc-voice", Prefixed(0x02, image));
  // An SPC file has a $100-byte header before its RAM, so offset $0300 is RAM $0200: the cut falls
  // just where the program would begin.
  Seed("song_file", "spc-short", Prefixed(0x00, Bytes(image.begin(), image.begin() + 0x0300)));
  ZstImageBuilder zst;
  zst.Ram(0x0200, program).Ram(0x0300, directory).Ram(0x0400, sample);
  const Bytes state = zst.Bytes();
  // The target places the input at kZstRamOffset itself, so the bytes before that offset are
  // dropped here. Choice 0x05 is a state (bit 0) at speed 3.
  Seed("song_file", "zst-voice", Prefixed(0x05, Bytes(state.begin() + kZstRamOffset, state.end())));
  std::ifstream demo(demoSong, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that can't
  // be opened gives an empty vector, which the next test catches.
  Bytes song((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
  if (song.empty()) {
    std::fprintf(stderr, "fuzz_seeds: cannot read the demo song %s\n", demoSong.c_str());
    gOk = false;
  }
  Seed("song_file", "demo", Prefixed(0x06, song));
}

void TagSeeds() {
  auto tagArea = [](const SpcImageBuilder& builder) {
    const Bytes image = builder.Bytes();
    // The $100 bytes are the SPC header, which holds the whole ID666 tag, so the RAM is left out
    // to keep the seeds small.
    return Bytes(image.begin(), image.begin() + 0x100);
  };
  SpcImageBuilder ascii;
  ascii.SongTitle("Title Screen")
      .GameTitle("A Game")
      .DumperName("dumper")
      .Comments("comment")
      .DumpDate("12/31/1999")
      .LengthText("120")
      .FadeText("5000")
      .Artist("Composer")
      .DumpedFrom(1);
  Seed("id666_tag", "ascii", Prefixed(0x00, tagArea(ascii)));
  SpcImageBuilder binary;
  binary.SongTitle("Binary length").LengthBinary(300).DumpedFrom(2);
  // Bit 0 of the choice byte switches the target to binary lengths, to match LengthBinary.
  Seed("id666_tag", "binary-length", Prefixed(0x01, tagArea(binary)));
  // The artist below is not valid UTF-8: E9 opens a three-byte character, but a space follows it.
  SpcImageBuilder japanese;
  // Shift-JIS "オープニング" and UTF-8 "日本語".
  japanese.SongTitle("\x83\x49\x81\x5B\x83\x76\x83\x6A\x83\x93\x83\x4F")
      .GameTitle("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")
      .Artist("Caf\xE9 \x81\x8D")
      .LengthText("0");
  Seed("id666_tag", "code-pages", Prefixed(0x00, tagArea(japanese)));
  const Bytes whole = tagArea(ascii);
  // The game title field runs from $4E to $6D, so a cut at $60 leaves 18 of its 32 bytes and none
  // of the later fields. Bit 1 makes the target also load these bytes as a save state.
  Seed("id666_tag", "cut-short", Prefixed(0x02, Bytes(whole.begin(), whole.begin() + 0x60)));
}

void SettingsSeeds() {
  auto seed = [](const std::string& name, std::string_view profile, std::string_view edits) {
    // The length goes low byte first, as the target's Word reads it. The target takes it modulo
    // 4096, so a profile must stay shorter than that for the edits to start where they should.
    Bytes bytes{static_cast<uint8_t>(profile.size()), static_cast<uint8_t>(profile.size() >> 8)};
    bytes.insert(bytes.end(), profile.begin(), profile.end());
    bytes.insert(bytes.end(), edits.begin(), edits.end());
    Seed("settings_store", name, bytes);
  };
  // Each edit: kind, then section, key and value, each after its length byte.
  const std::string setSpeed = std::string(
      "\x01\x00\x05Speed\x03"
      "120",
      11);
  // Kind 3 sets both bits: bit 0 replaces the empty section with the settings section, bit 1
  // deletes the key. The explicit count keeps the zero bytes, at which a bare literal would end.
  const std::string deleteKey = std::string("\x03\x00\x04Skin\x00", 8);
  const std::string quoted = std::string(
      "\x00\x05"
      "Other"
      "\x03key"
      "\x04 x  ",
      15);
  seed("plain", "[Settings]\nSpeed=100\nSkin=default\n", setSpeed + deleteKey);
  seed("crlf-comments", "; comment\r\n[Settings]\r\nSpeed = 90 \r\n# other\r\n[Other]\r\nkey=\"  q  \"\r\n", quoted);
  // Sections and keys repeat with different case, so reading and rewriting must agree on which
  // line counts.
  seed("duplicate-sections", "[settings]\nA=1\n[Other]\nB=2\n[SETTINGS]\nspeed=3\nSpeed=4\n", setSpeed);
  // The deletion names a key this profile doesn't have, and the last line has no newline for a
  // rewrite to build on.
  seed("no-newline", "[Settings]\nSpeed=1", deleteKey + setSpeed);
}

void PictureSeeds() {
  const std::vector<RgbColor> two{{0, 0, 0}, {255, 255, 255}};
  std::vector<RgbColor> sixteen, many;
  // With n up to 15 the products stop at 240, so neither cast wraps: red runs from 0 to 240 and
  // blue from 255 down to 15.
  for (int n = 0; n < 16; ++n) sixteen.push_back({static_cast<uint8_t>(n * 16), 0, static_cast<uint8_t>(255 - n * 16)});
  for (int n = 0; n < 256; ++n) many.push_back({static_cast<uint8_t>(n), static_cast<uint8_t>(n / 2), 7});
  std::vector<uint8_t> indices(5 * 3);
  // The values 0 to 14 are valid indices in both the 16-colour and the 256-colour palette.
  for (size_t n = 0; n < indices.size(); ++n) indices[n] = static_cast<uint8_t>(n);
  // BMP rows are padded to four bytes. A width of 5 needs padding at each indexed depth: 1, 3 and
  // 5 bytes of pixels become 4, 4 and 8.
  Seed("bmp", "1-bit", CDibImage::FromIndexed(5, 3, 1, two, Bytes(15, 1)).WriteToBytes());
  Seed("bmp", "4-bit", CDibImage::FromIndexed(5, 3, 4, sixteen, indices).WriteToBytes());
  Seed("bmp", "8-bit", CDibImage::FromIndexed(5, 3, 8, many, indices).WriteToBytes());
  RgbImage rgb(4, 2);
  Seed("bmp", "24-bit", CDibImage::FromRgb(rgb).WriteToBytes());
}

void RegionSeeds() {
  // The last rectangle starts at a negative coordinate, so the sign has to survive encoding.
  const RegionRect rects[] = {{0, 0, 275, 14}, {0, 14, 10, 116}, {265, 14, 275, 116}, {-5, 100, 7, 120}};
  Seed("region_file", "outline", EncodeRegionFile(rects));
  Seed("region_file", "empty", EncodeRegionFile({}));
}

void SkinSeeds() {
  Seed("ini_skin", "full",
       "[Bitmaps]\nPlay=play.bmp\nMouseCursor=cursor.cur\nPrev=prev.bmp\nPause=pause.bmp\nTitleBar=title.bmp\n"
       "Stop=stop.bmp\nNext=next.bmp\nEject=eject.bmp\nPlaylist=pl.bmp\nRegion=skin.rgn\nBackBMP=back.bmp\n"
       "VolSlider=white\nBalSlider=darkgray\nTextColor=orange\nTimer=timer.bmp\n");
  // Covers spaces around names, quotes, a key given twice in different case and a section split in
  // two. The last file name is 44 bytes long with two-byte characters near its end, for the
  // target's length and cut checks.
  Seed(
      "ini_skin", "quirks",
      "; skin\r\n[ bitmaps ]\r\n  play = \"with spaces.bmp\" \r\nPLAY=second.bmp\r\nTextColor=Cyan\r\n"
      "[Other]\r\nBackBMP=no.bmp\r\n[Bitmaps]\r\nBackBMP=a-name-longer-than-thirty-one-bytes-\xC3\xA9\xC3\xA9.bmp\r\n");
}

void ArchiveSeeds() {
  auto rar = [](const std::vector<RarEntry>& entries, RarHost host = RarHost::kUnix) {
    const std::string bytes = BuildStoredRar4(entries, host);
    return Bytes(bytes.begin(), bytes.end());
  };
  using Kind = RarEntry::Kind;
  Seed("archive", "songs", rar({{"set/01 Title.spc", "SNES-SPC700 Sound File Data v0.30"}, {"set/02.spc", "x"}}));
  // Mixes a folder and a link with names that leave the target folder, by climbing or by an
  // absolute path.
  Seed("archive", "kinds",
       rar({{"folder", "", Kind::kFolder},
            {"link", "target", Kind::kSymbolicLink},
            {"../up.spc", "climb"},
            {"/abs.spc", "absolute"},
            {"locked.spc", "data", Kind::kFile, true}}));
  // A backslash as separator and a drive letter have this meaning on Windows, so the archive names
  // that host.
  Seed("archive", "windows", rar({{"dir\\song.spc", "windows"}, {"C:song.spc", "drive"}}, RarHost::kWindows));
}

// Input of the translated-code target: choices, sp, a, x, y, psw, control, three timer targets,
// code length - 1, the code, then data.
Bytes Unit(uint8_t choices, uint8_t sp, const Bytes& code, const Bytes& data = {}, uint8_t control = 0x07,
           uint8_t psw = 0x00) {
  // The length is stored less one, so that 1 to 256 bytes of code fit in a byte: 256 is stored as
  // 255. Empty code would wrap to 255 too, so code must not be empty.
  Bytes bytes{choices, sp, 0x12, 0x34, 0x56, psw, control, 0x02, 0x03, 0x04, static_cast<uint8_t>(code.size() - 1)};
  bytes.insert(bytes.end(), code.begin(), code.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

void TranslatedCodeSeeds() {
  // Units built with code() carry the same index in the low two bits of their choices byte: 0x12
  // goes with 2, 0x35 with 1. Change both together, or the code is assembled for another address
  // than the one named.
  static constexpr uint16_t kOrigins[4] = {0x0000, 0x0100, 0x0200, 0xFF00};
  auto code = [](int where, std::string_view source) { return Assemble(source, kOrigins[where]); };
  // I/O through every operand kind: dp, dp+X, !abs, !abs+X, !abs+Y, (X), (X)+, [dp+X], [dp]+Y,
  // bit operands and word operands on the ports, timers and the DSP port.
  constexpr char kOperandKinds[] = R"(
loop:   MOV A,$FD
        MOV X,#$04
        MOV $F0+X,A
        MOV Y,#$F3
        MOV A,!$0000+Y
        MOV !$00F4,A
        MOV X,#$F5
        MOV (X),A
        MOV A,(X)+
        MOV X,#$00
        MOV A,[$C0+X]
        MOV [$C2]+Y,A
        MOVW YA,$F4
        MOVW $F6,YA
        INCW $F4
        SET1 $F5.3
        CLR1 $F5.3
        BBS $FE.0,skip
        OR1 C,$00F4.1
        MOV1 $00F6.2,C
skip:   TSET1 !$00F7
        DBNZ $F7,loop
        MOV $F2,#$4C
        MOV $F3,A
        CMP A,$FF
        BRA loop
)";
  // Two pointers, low byte first: $00F4 and $00F6. The $C0 filler bytes put them at offsets $C0
  // and $C2 of the data, the addresses the program names in [$C0+X] and [$C2]+Y.
  const Bytes pointers{0xF4, 0x00, 0xF6, 0x00};
  for (int where : {0, 2, 3}) {
    Bytes data(0xC0, 0x11);
    data.insert(data.end(), pointers.begin(), pointers.end());
    Seed("translated_code", "operand-kinds-" + std::to_string(where),
         Unit(static_cast<uint8_t>(where | 0x30), 0xEF, code(where, kOperandKinds), data));
  }
  // Self-modifying code: an operand ahead, an opcode ahead through a pointer.
  Seed("translated_code", "operand-ahead", Unit(0x12, 0xEF, code(2, R"(
        MOV X,#$00
loop:   INC X
        MOV A,X
        MOV !patch+1,A
        NOP
patch:  MOV Y,#$00
        MOV !$0400+Y,A
        DBNZ $10,loop
        BRA loop
)")));
  // DBNZ on its own operand byte, in page 0.
  Seed("translated_code", "dbnz-own-operand", Unit(0x20, 0xEF, code(0, R"(
here:   DBNZ $01,here
        MOV A,#$01
        BRA here
)")));
  // The stack over code in page 1, with page 1 as the direct page too.
  Seed("translated_code", "stack-over-code", Unit(0x35, 0x30, code(1, R"(
        MOV A,#$00
loop:   INC A
        PUSH A
        MOV $30,A
        BNE loop
        MOV X,#$30
        MOV SP,X
        CLRP
        SETP
        BRA loop
)")));
  // Code in page 0 that writes its own bytes through the direct page.
  Seed("translated_code", "page-0-code", Unit(0x10, 0xEF, code(0, R"(
loop:   INC $0A
        MOV A,$0A
        MOV $20,A
        NOP
        NOP
        BRA loop
)")));
  // Random units (RAM and DSP from the generator), under a few keys.
  for (uint8_t key : {1, 2, 3}) {
    // The key goes in twice, into the high half of the choices byte (key 2 gives 0x28) and into
    // the eleventh byte, so the three seeds differ in those two bytes alone.
    Seed("translated_code", "random-" + std::to_string(key),
         Bytes{static_cast<uint8_t>(0x08 | (key << 4)), 0xEF, 0x00, 0x02, 0, 0, 0x07, 1, 2, 3, key, 0, 0, 0});
  }
}

// Command socket messages: "SVL", the kind, the topic's 16-bit length, the topic.
void CommandSeeds() {
  auto message = [](char kind, std::string_view topic) {
    std::string bytes = "SVL";
    bytes += kind;
    // The length counts bytes, not characters, low byte first: "play" gives 04 00, and the 14
    // characters of the "utf8" topic below give 19.
    bytes += static_cast<char>(topic.size() & 0xFF);
    bytes += static_cast<char>(topic.size() >> 8);
    bytes += topic;
    return bytes;
  };
  Seed("command_message", "play", message('T', "play"));
  Seed("command_message", "file", message('T', "/home/user/songs/Title Screen.spc"));
  Seed("command_message", "skin", message('T', "bmpSkins/blue"));
  // An empty topic makes the shortest message here, six bytes with a zero length.
  Seed("command_message", "window", message('W', ""));
  Seed("command_message", "utf8", message('T', "/m\xC3\xBAsica/\xE6\x97\xA5\xE6\x9C\xAC.spc"));
}

// One file for the Library's scan: the kind byte (0 .spc, 1 .zst, 2 .rsn), then the file.
void LibrarySeeds(const std::filesystem::path& demoSong) {
  SpcImageBuilder spc;
  spc.SongTitle("Library seed").GameTitle("Seed game").Artist("Seed").LengthText("90");
  const Bytes image = spc.Bytes();
  // Keeps the header with its tag and only the first $100 bytes of RAM.
  Seed("library_scan", "spc-header", Prefixed(0x00, Bytes(image.begin(), image.begin() + 0x200)));
  ZstImageBuilder zst;
  const Bytes state = zst.Bytes();
  Seed("library_scan", "zst", Prefixed(0x01, state));
  std::ifstream demo(demoSong, std::ios::binary);
  const std::string song((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
  const std::string shortSong(reinterpret_cast<const char*>(image.data()), 0x100);
  // Text and a path that climbs out sit beside the songs. An unreadable demo song only makes the
  // first entry empty, since substr at 0 is valid on an empty string; SongSeeds has already
  // reported it.
  const std::string set = BuildStoredRar4({{"Game/01 Title.spc", song.substr(0, 0x200)},
                                           {"Game/02 Short.spc", shortSong},
                                           {"notes.txt", "text"},
                                           {"../out.spc", shortSong}});
  Seed("library_scan", "set", Prefixed(0x02, Bytes(set.begin(), set.end())));
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage returns 2, apart from the 1 that means a seed failed.
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <demo song>\n");
    return 2;
  }
  gRoot = argv[1];
  SongSeeds(argv[2]);
  TagSeeds();
  SettingsSeeds();
  PictureSeeds();
  RegionSeeds();
  SkinSeeds();
  ArchiveSeeds();
  TranslatedCodeSeeds();
  CommandSeeds();
  LibrarySeeds(argv[2]);
  return gOk ? 0 : 1;
}
