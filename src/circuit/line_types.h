// Type numbers of the stored objects: netlist lines 100..130, the Network document 200, the Netlist 300. They
// are also the numbers by which the object stream registers and writes each class.
#pragma once

#include <cstdint>

namespace voltrace::circuit::line_type {

inline constexpr std::uint16_t kResistor = 100;
inline constexpr std::uint16_t kConductance = 101;
inline constexpr std::uint16_t kCVSource = 102;
inline constexpr std::uint16_t kCCSource = 103;
inline constexpr std::uint16_t kCapacitor = 104;
inline constexpr std::uint16_t kInductor = 105;
inline constexpr std::uint16_t kZener = 106;
inline constexpr std::uint16_t kDiode = 107;
inline constexpr std::uint16_t kVCCS = 108;
inline constexpr std::uint16_t kSwitch = 109;
inline constexpr std::uint16_t kSquareLaw = 110;
inline constexpr std::uint16_t kArbGen = 111;
inline constexpr std::uint16_t kLibrary = 112;
inline constexpr std::uint16_t kVGen = 113;
inline constexpr std::uint16_t kIGen = 114;
inline constexpr std::uint16_t kRemark = 115;
inline constexpr std::uint16_t kVCVS = 116;
inline constexpr std::uint16_t kDelVCVS = 117;
inline constexpr std::uint16_t kCCCS = 118;
inline constexpr std::uint16_t kCCVS = 119;
inline constexpr std::uint16_t kDelVCCS = 120;
inline constexpr std::uint16_t kDelSwitch = 121;
inline constexpr std::uint16_t kLine = 122;
inline constexpr std::uint16_t kModel = 123;
inline constexpr std::uint16_t kDelCCCS = 124;
inline constexpr std::uint16_t kDelCCVS = 125;
inline constexpr std::uint16_t kBJT = 126;
inline constexpr std::uint16_t kSpDiode = 127;
inline constexpr std::uint16_t kJFET = 128;
inline constexpr std::uint16_t kSubcircuit = 129;
inline constexpr std::uint16_t kSubcircuitCall = 130;

inline constexpr std::uint16_t kFirstLineType = 100;
inline constexpr std::uint16_t kLastLineType = 130;

inline constexpr std::uint16_t kNetwork = 200;
inline constexpr std::uint16_t kNetlist = 300;

// The string-table entry holding a line type's default keyword.
[[nodiscard]] constexpr int KeywordString(int type) { return type - 4; }

}  // namespace voltrace::circuit::line_type
