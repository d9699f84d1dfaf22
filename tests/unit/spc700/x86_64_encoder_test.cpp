// The x86-64 encoder byte for byte: every instruction form the translation
// emits, with the registers that need a REX prefix (r8-r15, and spl, bpl,
// sil, dil as byte registers), memory operands that need a SIB byte (an index,
// or rsp and r12 as base), and the jumps and calls bound to their targets.
// The expected bytes are those the GNU assembler's disassembler reads as the
// instruction named (with the encoder's fixed 32-bit displacements).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "emulation/x86_64_encoder.h"

namespace sorvel::test {
namespace {

using namespace sorvel::x86;

// The emitted code has to fit in the 64-byte buffer. Past that the emitter goes on counting
// without writing, and the resize would then append zero bytes instead of code. The longest
// sequence passed in here is 23 bytes.
std::vector<uint8_t> Bytes(const std::function<void(Emitter&)>& emit) {
  // The filler is 0xCC, so a byte the emitter counts but fails to write stays visible in the
  // result as 0xCC.
  std::vector<uint8_t> code(64, 0xCC);
  Emitter e(code.data(), code.size());
  emit(e);
  code.resize(e.Here());
  return code;
}

TEST(X86Encoder, EveryFormEncodesAsTheAssemblerDoes) {
  struct Form {
    const char* instruction;
    std::function<void(Emitter&)> emit;
    std::vector<uint8_t> bytes;
  };
  // A memory operand is written as {base, index, scale, displacement}, with -1 for no index. The
  // scale is still given as 1 in that case.
  const Form kForms[] = {
      {"movzx eax,BYTE PTR [r15+0x1234]",
       [](Emitter& e) {
         // 41 is REX.B, the high bit of r15. ModRM 87 is mod 10 (a 32-bit displacement follows),
         // reg 000 (eax) and rm 111 (the low bits of r15). The displacement 0x1234 follows lowest
         // byte first.
         e.MovzxB(RAX, {R15, -1, 1, 0x1234});
       },
       {0x41, 0x0F, 0xB6, 0x87, 0x34, 0x12, 0x00, 0x00}},
      {"movzx ecx,WORD PTR [r15+rcx*1+0x40]",
       [](Emitter& e) {
         // An index forces rm to 100, which announces a SIB byte: ModRM 8C is 10 001 100, and SIB
         // 0F is scale 1, index 001 (rcx), base 111 (r15).
         e.MovzxW(RCX, {R15, RCX, 1, 0x40});
       },
       {0x41, 0x0F, 0xB7, 0x8C, 0x0F, 0x40, 0x00, 0x00, 0x00}},
      {"movzx esi,sil", [](Emitter& e) { e.MovzxBR(RSI, RSI); }, {0x40, 0x0F, 0xB6, 0xF6}},
      {"movzx r9d,r9b", [](Emitter& e) { e.MovzxBR(R9, R9); }, {0x45, 0x0F, 0xB6, 0xC9}},
      {"movzx ecx,cx", [](Emitter& e) { e.MovzxWR(RCX, RCX); }, {0x0F, 0xB7, 0xC9}},
      {"mov BYTE PTR [r15+0x10],sil",
       [](Emitter& e) {
         // Register number 6 as a byte operand means sil only when a REX prefix is present, and dh
         // otherwise. Here the prefix that r15 needs serves both.
         e.StB({R15, -1, 1, 0x10}, RSI);
       },
       {0x41, 0x88, 0xB7, 0x10, 0x00, 0x00, 0x00}},
      {"mov BYTE PTR [r15+r8*1+0x100],dl",
       [](Emitter& e) {
         // 43 sets REX.X for the index r8 and REX.B for the base r15. Without X the SIB byte 07
         // would name rax as the index.
         e.StB({R15, R8, 1, 0x100}, RDX);
       },
       {0x43, 0x88, 0x94, 0x07, 0x00, 0x01, 0x00, 0x00}},
      {"mov WORD PTR [r15+0x30],ax",
       [](Emitter& e) {
         // The 66 operand-size prefix has to come before REX, because a REX prefix counts only
         // directly ahead of the opcode.
         e.StW({R15, -1, 1, 0x30}, RAX);
       },
       {0x66, 0x41, 0x89, 0x87, 0x30, 0x00, 0x00, 0x00}},
      {"mov DWORD PTR [r14+0x4],r13d",
       [](Emitter& e) {
         // 45 carries both REX.R (r13, the register stored) and REX.B (r14, the base), so swapped
         // extension bits would not show here. The ModRM byte AE, 10 101 110, is what tells the
         // two apart.
         e.StD({R14, -1, 1, 4}, R13);
       },
       {0x45, 0x89, 0xAE, 0x04, 0x00, 0x00, 0x00}},
      {"mov r13d,DWORD PTR [r14]",
       [](Emitter& e) {
         // A displacement of zero still takes its four bytes, which keeps the length of a form
         // independent of the offset.
         e.LdD(R13, {R14, -1, 1, 0});
       },
       {0x45, 0x8B, 0xAE, 0x00, 0x00, 0x00, 0x00}},
      {"mov BYTE PTR [r15+0x50],0x7f",
       [](Emitter& e) {
         e.StBImm({R15, -1, 1, 0x50}, 0x7F);
       },
       {0x41, 0xC6, 0x87, 0x50, 0x00, 0x00, 0x00, 0x7F}},
      {"mov ebx,r12d", [](Emitter& e) { e.Mov(RBX, R12); }, {0x44, 0x89, 0xE3}},
      {"mov r14,rdi", [](Emitter& e) { e.Mov64(R14, RDI); }, {0x49, 0x89, 0xFE}},
      {"mov esi,0x1234", [](Emitter& e) { e.MovImm(RSI, 0x1234); }, {0xBE, 0x34, 0x12, 0x00, 0x00}},
      {"mov r9d,0x5", [](Emitter& e) { e.MovImm(R9, 5); }, {0x41, 0xB9, 0x05, 0x00, 0x00, 0x00}},
      {"movabs rax,0x1122334455667788",
       [](Emitter& e) { e.MovImm64(RAX, 0x1122334455667788ull); },
       {0x48, 0xB8, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
      {"add ebx,r8d", [](Emitter& e) { e.Op(kAdd, RBX, R8); }, {0x44, 0x01, 0xC3}},
      {"adc r12b,al", [](Emitter& e) { e.OpB(kAdc, R12, RAX); }, {0x41, 0x10, 0xC4}},
      {"sbb dil,al", [](Emitter& e) { e.OpB(kSbb, RDI, RAX); }, {0x40, 0x18, 0xC7}},
      {"cmp r13d,0x18", [](Emitter& e) { e.OpImm(kCmp, R13, 24); }, {0x41, 0x81, 0xFD, 0x18, 0x00, 0x00, 0x00}},
      {"sub ax,dx", [](Emitter& e) { e.OpW(kSub, RAX, RDX); }, {0x66, 0x29, 0xD0}},
      {"cmp BYTE PTR [r15+0x11],0x0",
       [](Emitter& e) {
         // The opcode 80 is shared by eight operations. The reg field of ModRM picks one: BF is 10
         // 111 111, and 111 is cmp.
         e.OpMemB(kCmp, {R15, -1, 1, 0x11}, 0);
       },
       {0x41, 0x80, 0xBF, 0x11, 0x00, 0x00, 0x00, 0x00}},
      {"cmp DWORD PTR [r15+0x200],0x4030201",
       [](Emitter& e) {
         // The immediate is stored lowest byte first, so 0x04030201 matches the memory bytes 01 02
         // 03 04 in address order.
         e.OpMemD(kCmp, {R15, -1, 1, 0x200}, 0x04030201);
       },
       {0x41, 0x81, 0xBF, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
      {"cmp WORD PTR [r15+0x200],0x201",
       [](Emitter& e) {
         // The 66 prefix also shortens the immediate to two bytes. Emitting four would make the
         // processor read the last two as the next instruction.
         e.OpMemW(kCmp, {R15, -1, 1, 0x200}, 0x0201);
       },
       {0x66, 0x41, 0x81, 0xBF, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02}},
      {"cmp dl,BYTE PTR [r15+rax*1+0x60]",
       [](Emitter& e) {
         // Opcode 3A has the register as the left operand and memory as the right. This matters
         // for cmp, whose flags depend on the order.
         e.OpRegMemB(kCmp, RDX, {R15, RAX, 1, 0x60});
       },
       {0x41, 0x3A, 0x94, 0x07, 0x60, 0x00, 0x00, 0x00}},
      {"or BYTE PTR [r15+0x70],dl",
       [](Emitter& e) {
         // The opposite direction from the form above: 08 has memory as the destination and dl as
         // the source.
         e.OpMemRegB(kOr, {R15, -1, 1, 0x70}, RDX);
       },
       {0x41, 0x08, 0x97, 0x70, 0x00, 0x00, 0x00}},
      {"test r9d,r9d", [](Emitter& e) { e.Test(R9, R9); }, {0x45, 0x85, 0xC9}},
      {"test r9d,0x80", [](Emitter& e) { e.TestImm(R9, 0x80); }, {0x41, 0xF7, 0xC1, 0x80, 0x00, 0x00, 0x00}},
      {"shl ecx,0x7", [](Emitter& e) { e.Shl(RCX, 7); }, {0xC1, 0xE1, 0x07}},
      {"shr r9d,0x8", [](Emitter& e) { e.Shr(R9, 8); }, {0x41, 0xC1, 0xE9, 0x08}},
      {"rol r12b,0x4", [](Emitter& e) { e.RolB(R12, 4); }, {0x41, 0xC0, 0xC4, 0x04}},
      {"setae r10b", [](Emitter& e) { e.Setcc(kAe, R10); }, {0x41, 0x0F, 0x93, 0xC2}},
      {"setne cl", [](Emitter& e) { e.Setcc(kNe, RCX); }, {0x0F, 0x95, 0xC1}},
      {"seto BYTE PTR [r15+0x80]",
       [](Emitter& e) {
         e.SetccMem(kO, {R15, -1, 1, 0x80});
       },
       {0x41, 0x0F, 0x90, 0x87, 0x80, 0x00, 0x00, 0x00}},
      {"lea ecx,[rbx+0x12]",
       [](Emitter& e) {
         e.Lea(RCX, {RBX, -1, 1, 0x12});
       },
       {0x8D, 0x8B, 0x12, 0x00, 0x00, 0x00}},
      {"lea ecx,[r8+0x100]",
       [](Emitter& e) {
         e.Lea(RCX, {R8, -1, 1, 0x100});
       },
       {0x41, 0x8D, 0x88, 0x00, 0x01, 0x00, 0x00}},
      {"lea ecx,[rsp+0x8]",
       [](Emitter& e) {
         // The low bits of rsp are 100, the same pattern that announces a SIB byte, so the base
         // has to be given in a SIB byte: 24 means no index and base 100.
         e.Lea(RCX, {RSP, -1, 1, 8});
       },
       {0x8D, 0x8C, 0x24, 0x08, 0x00, 0x00, 0x00}},
      {"lea ecx,[r12+0x8]",
       [](Emitter& e) {
         // r12 shares the low bits 100 with rsp, so it needs the same SIB byte 24, plus REX.B.
         e.Lea(RCX, {R12, -1, 1, 8});
       },
       {0x41, 0x8D, 0x8C, 0x24, 0x08, 0x00, 0x00, 0x00}},
      {"lea ecx,[r13+0x8]",
       [](Emitter& e) {
         // r13 has the low bits 101, which with mod 00 would mean an address relative to rip. The
         // fixed 32-bit displacement uses mod 10, so no special case arises.
         e.Lea(RCX, {R13, -1, 1, 8});
       },
       {0x41, 0x8D, 0x8D, 0x08, 0x00, 0x00, 0x00}},
      {"imul eax,ebp", [](Emitter& e) { e.Imul(RAX, RBP); }, {0x0F, 0xAF, 0xC5}},
      {"bt esi,ecx", [](Emitter& e) { e.Bt(RSI, RCX); }, {0x0F, 0xA3, 0xCE}},
      {"bt r10d,0x0", [](Emitter& e) { e.BtImm(R10, 0); }, {0x41, 0x0F, 0xBA, 0xE2, 0x00}},
      {"jmp QWORD PTR [rax+rsi*8]",
       [](Emitter& e) {
         // SIB F0 is 11 110 000: scale 8, index rsi, base rax. The reg field 100 of ModRM A4
         // selects the jump among the FF instructions, and no REX.W is needed because near jumps
         // are 64 bits wide by default.
         e.JmpMem({RAX, RSI, 8, 0});
       },
       {0xFF, 0xA4, 0xF0, 0x00, 0x00, 0x00, 0x00}},
      {"jmp rdx", [](Emitter& e) { e.JmpReg(RDX); }, {0xFF, 0xE2}},
      {"call rax", [](Emitter& e) { e.CallReg(RAX); }, {0xFF, 0xD0}},
      {"push r12", [](Emitter& e) { e.Push(R12); }, {0x41, 0x54}},
      {"push rbx", [](Emitter& e) { e.Push(RBX); }, {0x53}},
      {"pop r15", [](Emitter& e) { e.Pop(R15); }, {0x41, 0x5F}},
      {"sub rsp,0x8", [](Emitter& e) { e.SubRsp(8); }, {0x48, 0x83, 0xEC, 0x08}},
      {"add rsp,0x8", [](Emitter& e) { e.AddRsp(8); }, {0x48, 0x83, 0xC4, 0x08}},
      {"ret", [](Emitter& e) { e.Ret(); }, {0xC3}},
  };
  for (const Form& form : kForms) EXPECT_EQ(Bytes(form.emit), form.bytes) << form.instruction;
}

// A jump's 32-bit displacement counts from the end of the jump, forward or
// back, and a call's likewise.
TEST(X86Encoder, JumpsAndCallsReachTheirTargets) {
  const std::vector<uint8_t> code = Bytes([](Emitter& e) {
    const size_t top = e.Here();        // 0
    const size_t forward = e.Jcc(kNe);  // 0F 85 rel32, ends at 6
    e.Ret();                            // 6
    // The condition was emitted before its target was known, and binding fills in the
    // displacement: target 7 minus the end of the jump at 6 gives 1.
    e.Bind(forward, e.Here());          // to 7
    e.JmpTo(top);                       // E9 rel32 at 7, ends at 12: back by 12
    e.CallTo(top);                      // E8 rel32 at 12, ends at 17: back by 17
    e.JccTo(kB, top);                   // 0F 82 rel32 at 17, ends at 23: back by 23
  });
  // Backward displacements are negative in two's complement: F4 FF FF FF is -12, EF FF FF FF is
  // -17 and E9 FF FF FF is -23.
  const std::vector<uint8_t> expected = {0x0F, 0x85, 0x01, 0x00, 0x00, 0x00, 0xC3, 0xE9, 0xF4, 0xFF, 0xFF, 0xFF,
                                         0xE8, 0xEF, 0xFF, 0xFF, 0xFF, 0x0F, 0x82, 0xE9, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(code, expected);
}

// Code that does not fit is counted but not written past the capacity, so
// the caller can tell and give the stretch up.
TEST(X86Encoder, CodePastTheCapacityIsCountedNotWritten) {
  // The array is longer than the capacity of 4 given to the emitter, so the bytes just past the
  // limit can be inspected without leaving the array.
  uint8_t code[8];
  std::fill(std::begin(code), std::end(code), 0xCC);
  Emitter e(code, 4);
  e.MovImm64(RAX, 0x1122334455667788ull);
  // REX, the opcode and the eight immediate bytes make 10, although only four of them were stored.
  EXPECT_EQ(e.Here(), 10u);
  EXPECT_TRUE(e.Full(0));
  EXPECT_EQ(code[3], 0x77);  // 48 B8 88 77: the first four bytes only
  EXPECT_EQ(code[4], 0xCC);
}

}  // namespace
}  // namespace sorvel::test
