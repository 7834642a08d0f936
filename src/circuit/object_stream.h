// The object stream: the byte encoding of network, library and dump files, over an in-memory buffer that can
// be read from and saved to a file. Little-endian 16-bit words, bytes, 6-byte reals, strings with a 16-bit
// length (0 = none), and objects as a 16-bit type number followed by the type's record (0 = no object).
//
// Reading is defensive: every length is checked against the bytes that remain, and the first failed read puts
// the stream in a failed state in which every further read returns a zero value and every write is ignored.
// Objects are made through the registry of the stream's CircuitContext.
//
// Usage:
//   ObjectStream out(&context);
//   out.WriteObject(netlist);               // type 300 and its record
//   if (!out.SaveToFile(path)) ...
//   auto in = ObjectStream::OpenFile(path, &context, &host);
//   std::unique_ptr<Netlist> read = in->ReadObjectAs<Netlist>();
//   if (!read || in->Failed()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "circuit/streamable.h"
#include "config/atomic_file.h"
#include "numeric/extended.h"
#include "numeric/real48.h"

namespace voltrace::circuit {

class Host;
struct CircuitContext;

class ObjectStream {
 public:
  // Files larger than this are not read.
  static constexpr std::size_t kMaxFileSize = 64u << 20;
  // A string longer than a 16-bit length can say is written cut to this length.
  static constexpr std::size_t kMaxStringLength = 65535;
  // Objects nested deeper than this inside one another (subcircuit bodies) fail the read: a bound on recursion
  // that no file written by the compiler comes near.
  static constexpr int kMaxNesting = 32;

  // An empty memory stream. `context` supplies the registry for objects and the context given to netlists
  // that are read (the built-in context when none); `host`, when given, receives the messages of readers.
  explicit ObjectStream(const CircuitContext* context = nullptr, Host* host = nullptr);
  // A memory stream over `bytes`, positioned at 0.
  ObjectStream(std::vector<std::uint8_t> bytes, const CircuitContext* context, Host* host = nullptr);

  // The whole file as a stream, or none when it cannot be read (or exceeds kMaxFileSize).
  [[nodiscard]] static std::optional<ObjectStream> OpenFile(const std::filesystem::path& path,
                                                            const CircuitContext* context, Host* host = nullptr);
  // Every byte of the stream as the new contents of the file, written beside it and renamed over it.
  [[nodiscard]] config::WriteResult SaveToFile(const std::filesystem::path& path) const;

  [[nodiscard]] const CircuitContext& Context() const;
  [[nodiscard]] Host* GetHost() const { return m_host; }
  void SetHost(Host* host) { m_host = host; }

  [[nodiscard]] bool Ok() const { return !m_failed; }
  [[nodiscard]] bool Failed() const { return m_failed; }
  void SetFailed() { m_failed = true; }
  void ClearFailed() { m_failed = false; }

  // Readers that report a failure with a message mark it here, so that one failure shows one message.
  [[nodiscard]] bool FailureReported() const { return m_failureReported; }
  void SetFailureReported() { m_failureReported = true; }

  [[nodiscard]] std::size_t Position() const { return m_position; }
  [[nodiscard]] std::size_t Size() const { return m_bytes.size(); }
  [[nodiscard]] std::size_t Remaining() const { return m_position < m_bytes.size() ? m_bytes.size() - m_position : 0; }
  // A position beyond the end fails the stream.
  bool Seek(std::size_t position);
  // Drops every byte, moves to 0 and clears the failed state.
  void Clear();
  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

  // Writing goes to the position, overwriting bytes there and extending the buffer.
  void WriteByte(std::uint8_t value);
  void WriteWord(std::uint16_t value);
  void WriteInt16(std::int16_t value);
  void WriteReal48(const numeric::Real48& value);
  // The value at Real48 precision; magnitudes beyond the format are clamped to its largest value.
  void WriteReal(numeric::Extended value);
  // None and the empty string are both written as length 0.
  void WriteString(const std::optional<std::string>& text);
  void WriteBytes(std::span<const std::uint8_t> bytes);
  // The type number and the record; a null object writes type 0. An unregistered type fails the stream.
  void WriteObject(Streamable* object);
  void WriteObject(Streamable& object) { WriteObject(&object); }

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  std::int16_t ReadInt16();
  numeric::Real48 ReadReal48();
  numeric::Extended ReadReal();
  // Length 0 reads as none.
  std::optional<std::string> ReadString();
  // Fills `bytes` completely or fails (the bytes are then zero).
  bool ReadBytes(std::span<std::uint8_t> bytes);
  bool Skip(std::size_t count);

  // The next object. Null for type 0 (the stream stays good) and on any failure (the stream is failed): a short
  // record, an unregistered type, or a class that rejects what it read.
  std::unique_ptr<Streamable> ReadObject();
  // As ReadObject, but an object of another class also fails the stream and gives null.
  template <class T>
  std::unique_ptr<T> ReadObjectAs() {
    std::unique_ptr<Streamable> object = ReadObject();
    if (!object) return nullptr;
    if (auto* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    SetFailed();
    return nullptr;
  }

 private:
  // Whether `count` more bytes can be read; fails the stream when not.
  bool Require(std::size_t count);
  void Put(const std::uint8_t* data, std::size_t count);
  template <std::size_t kCount>
  void PutFixed(const std::uint8_t* data);

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_position = 0;
  bool m_failed = false;
  bool m_failureReported = false;
  int m_nesting = 0;
  const CircuitContext* m_context = nullptr;
  Host* m_host = nullptr;
};

}  // namespace voltrace::circuit
