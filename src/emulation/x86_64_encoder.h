// A small x86-64 encoder: only the forms the SPC700 translation uses. Every
// memory operand is base (+ index * scale) + a 32-bit displacement; jumps and
// calls take 32-bit displacements, bound once their target is known. Bytes
// past the capacity are counted but not written, so Full tells a caller that
// its code did not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace sorvel::x86 {

// Turns requests for single host instructions into bytes at a moving write position in a buffer
// the caller supplies. The public methods choose an opcode and hand the operands to RR or RM,
// which emit the REX prefix if needed, the opcode and the operand bytes; immediates are appended
// after that. Registers travel as plain numbers whose low three bits go into the instruction and
// whose fourth bit goes into REX. A jump to a place not yet known is emitted with displacement 0,
// and its returned offset goes to Bind later.
enum Reg : int { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };

// Condition codes.
enum Cond : int { kO = 0, kNo = 1, kB = 2, kAe = 3, kE = 4, kNe = 5, kBe = 6, kA_ = 7, kS = 8, kNs = 9 };

// Arithmetic group numbers.
enum Alu : int { kAdd = 0, kOr = 1, kAdc = 2, kSbb = 3, kAnd = 4, kSub = 5, kXor = 6, kCmp = 7 };

struct Mem {
  int base;
  // A negative index means none. RSP cannot be an index, since its number 4 without a REX bit is
  // how the encoding says there is none; R12 can.
  int index = -1;
  int scale = 1;
  int32_t disp = 0;
};

class Emitter {
 public:
  Emitter(uint8_t* code, size_t capacity) : code_(code), capacity_(capacity) {}
  size_t Here() const { return size_; }
  bool Full(size_t margin) const { return size_ + margin > capacity_; }
  // Only the write position moves; bytes already written stay until they are overwritten.
  void Reset(size_t to) { size_ = to; }

  void B(uint8_t b) {
    if (size_ < capacity_) code_[size_] = b;
    ++size_;
  }
  void D(uint32_t v) {
    for (int i = 0; i < 4; ++i) B(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Q(uint64_t v) {
    for (int i = 0; i < 8; ++i) B(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Checks the capacity for each byte, so an offset handed out after the buffer overflowed can
  // still be patched harmlessly. The write position does not move.
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      if (at + i < capacity_) code_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // Points the rel32 field at `at` to target.
  void Bind(size_t at, size_t target) { Patch32(at, static_cast<uint32_t>(target - (at + 4))); }

  // ---- instruction forms ----
  void MovzxB(int dst, Mem m) { RM({0x0F, 0xB6}, false, dst, m); }
  void MovzxW(int dst, Mem m) { RM({0x0F, 0xB7}, false, dst, m); }
  void MovzxBR(int dst, int src) { RR({0x0F, 0xB6}, false, dst, src, true); }
  void MovzxWR(int dst, int src) { RR({0x0F, 0xB7}, false, dst, src); }
  // Marked as a byte register so that RSI stores its low byte; without a REX prefix, number 6
  // would name DH.
  void StB(Mem m, int src) { RM({0x88}, false, src, m, true); }
  void StW(Mem m, int src) {
    // The operand-size prefix has to come before REX, which must stand directly in front of the
    // opcode.
    B(0x66);
    RM({0x89}, false, src, m);
  }
  void StD(Mem m, int src) { RM({0x89}, false, src, m); }
  void LdD(int dst, Mem m) { RM({0x8B}, false, dst, m); }
  void StBImm(Mem m, uint8_t imm) {
    RM({0xC6}, false, 0, m);
    B(imm);
  }
  // Opcode 0x89 keeps its source in the reg field, hence the swapped arguments. The 32-bit form
  // also clears the upper half of dst.
  void Mov(int dst, int src) { RR({0x89}, false, src, dst); }
  void Mov64(int dst, int src) { RR({0x89}, true, src, dst); }
  void MovImm(int dst, uint32_t imm) {
    Rex(false, 0, 0, dst, false);
    B(static_cast<uint8_t>(0xB8 + (dst & 7)));
    D(imm);
  }
  void MovImm64(int dst, uint64_t imm) {
    Rex(true, 0, 0, dst, false);
    B(static_cast<uint8_t>(0xB8 + (dst & 7)));
    Q(imm);
  }
  // The opcode follows from the group number: kCmp gives 7 * 8 + 1 = 0x39.
  void Op(Alu op, int dst, int src) { RR({static_cast<uint8_t>(op * 8 + 1)}, false, src, dst); }
  void OpB(Alu op, int dst, int src) { RR({static_cast<uint8_t>(op * 8)}, false, src, dst, true); }
  void OpImm(Alu op, int dst, uint32_t imm) {
    RR({0x81}, false, op, dst);
    D(imm);
  }
  void OpW(Alu op, int dst, int src) {
    B(0x66);
    RR({static_cast<uint8_t>(op * 8 + 1)}, false, src, dst);
  }
  void OpMemB(Alu op, Mem m, uint8_t imm) {
    RM({0x80}, false, op, m);
    B(imm);
  }
  void OpMemD(Alu op, Mem m, uint32_t imm) {
    RM({0x81}, false, op, m);
    D(imm);
  }
  void OpMemW(Alu op, Mem m, uint16_t imm) {
    B(0x66);
    RM({0x81}, false, op, m);
    // Under the 0x66 prefix the immediate is two bytes; writing four would leave two to be run as
    // the next instruction.
    B(static_cast<uint8_t>(imm));
    B(static_cast<uint8_t>(imm >> 8));
  }
  void OpRegMemB(Alu op, int dst, Mem m) { RM({static_cast<uint8_t>(op * 8 + 2)}, false, dst, m, true); }
  void OpMemRegB(Alu op, Mem m, int src) { RM({static_cast<uint8_t>(op * 8)}, false, src, m, true); }
  void Test(int a, int b) { RR({0x85}, false, b, a); }
  void TestImm(int r, uint32_t imm) {
    RR({0xF7}, false, 0, r);
    D(imm);
  }
  void Shl(int r, uint8_t n) { Shift(4, r, n); }
  void Shr(int r, uint8_t n) { Shift(5, r, n); }
  void RolB(int r, uint8_t n) {
    RR({0xC0}, false, 0, r, true);
    B(n);
  }
  void Setcc(Cond cc, int r) { RR({0x0F, static_cast<uint8_t>(0x90 | cc)}, false, 0, r, true); }
  void SetccMem(Cond cc, Mem m) { RM({0x0F, static_cast<uint8_t>(0x90 | cc)}, false, 0, m); }
  void Lea(int dst, Mem m) { RM({0x8D}, false, dst, m); }
  void Imul(int dst, int src) { RR({0x0F, 0xAF}, false, dst, src); }
  // Here bit is the register holding the bit number, taken modulo 32; in BtImm it is the number
  // itself. Both leave the tested bit in the carry flag.
  void Bt(int r, int bit) { RR({0x0F, 0xA3}, false, bit, r); }
  void BtImm(int r, uint8_t bit) {
    RR({0x0F, 0xBA}, false, 4, r);
    B(bit);
  }
  // Returns where the rel32 is, for Bind.
  size_t Jcc(Cond cc) {
    B(0x0F);
    B(static_cast<uint8_t>(0x80 | cc));
    D(0);
    return size_ - 4;
  }
  size_t Jmp() {
    B(0xE9);
    D(0);
    return size_ - 4;
  }
  // The distance counts from the end of the field: a jump at 0x20 to 0x10 has its field at 0x21
  // and stores 0x10 - 0x25 = -21.
  void JmpTo(size_t target) { Bind(Jmp(), target); }
  void CallTo(size_t target) {
    B(0xE8);
    D(0);
    Bind(size_ - 4, target);
  }
  void JccTo(Cond cc, size_t target) { Bind(Jcc(cc), target); }
  void JmpMem(Mem m) { RM({0xFF}, false, 4, m); }
  void JmpReg(int r) { RR({0xFF}, false, 4, r); }
  void CallReg(int r) { RR({0xFF}, false, 2, r); }
  void Push(int r) {
    if (r >= 8) B(0x41);
    B(static_cast<uint8_t>(0x50 + (r & 7)));
  }
  void Pop(int r) {
    if (r >= 8) B(0x41);
    B(static_cast<uint8_t>(0x58 + (r & 7)));
  }
  // The processor sign-extends this immediate, so n must not exceed 127, here and in AddRsp.
  void SubRsp(uint8_t n) {
    RR({0x83}, true, 5, RSP);
    B(n);
  }
  void AddRsp(uint8_t n) {
    RR({0x83}, true, 0, RSP);
    B(n);
  }
  void Ret() { B(0xC3); }

 private:
  void Rex(bool w, int reg, int index, int base, bool force) {
    const uint8_t rex = static_cast<uint8_t>(0x40 | (w ? 8 : 0) | (((reg >> 3) & 1) << 2) | (((index >> 3) & 1) << 1) |
                                             ((base >> 3) & 1));
    // A bare 0x40 extends nothing and is left out unless force asks for it to select the low-byte
    // registers.
    if (rex != 0x40 || force) B(rex);
  }
  void Shift(int kind, int r, uint8_t n) {
    RR({0xC1}, false, kind, r);
    B(n);
  }
  // reg field, register operand (mod 11). byteRegs: operands are byte registers,
  // so spl/bpl/sil/dil need a REX prefix to be named.
  void RR(std::initializer_list<uint8_t> opcode, bool w, int reg, int rm, bool byteRegs = false) {
    const bool force = byteRegs && ((reg >= 4 && reg < 8) || (rm >= 4 && rm < 8));
    Rex(w, reg, 0, rm, force);
    for (uint8_t b : opcode) B(b);
    B(static_cast<uint8_t>(0xC0 | ((reg & 7) << 3) | (rm & 7)));
  }
  // reg field, memory operand, always with a 32-bit displacement.
  void RM(std::initializer_list<uint8_t> opcode, bool w, int reg, Mem m, bool byteReg = false) {
    const bool force = byteReg && reg >= 4 && reg < 8;
    Rex(w, reg, m.index < 0 ? 0 : m.index, m.base, force);
    for (uint8_t b : opcode) B(b);
    // A base whose low bits are 4 (RSP, R12) cannot stand in the short form, where that value
    // announces a second operand byte.
    if (m.index < 0 && (m.base & 7) != 4) {
      B(static_cast<uint8_t>(0x80 | ((reg & 7) << 3) | (m.base & 7)));
    } else {
      // Scales other than 1, 2 and 4 are encoded as 8.
      const int ss = m.scale == 1 ? 0 : m.scale == 2 ? 1 : m.scale == 4 ? 2 : 3;
      const int index = m.index < 0 ? 4 : m.index;
      B(static_cast<uint8_t>(0x80 | ((reg & 7) << 3) | 4));
      B(static_cast<uint8_t>((ss << 6) | ((index & 7) << 3) | (m.base & 7)));
    }
    D(static_cast<uint32_t>(m.disp));
  }

  uint8_t* code_;
  size_t capacity_;
  // Counts the bytes requested, so it can exceed capacity_.
  size_t size_ = 0;
};

}  // namespace sorvel::x86
