#include "circuit/object_stream.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "circuit/circuit_context.h"
#include "circuit/line_registry.h"

namespace voltrace::circuit {

ObjectStream::ObjectStream(const CircuitContext* context, Host* host) : m_context(context), m_host(host) {}

ObjectStream::ObjectStream(std::vector<std::uint8_t> bytes, const CircuitContext* context, Host* host)
    : m_bytes(std::move(bytes)), m_context(context), m_host(host) {}

std::optional<ObjectStream> ObjectStream::OpenFile(const std::filesystem::path& path, const CircuitContext* context,
                                                   Host* host) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return ObjectStream(std::move(bytes), context, host);
}

config::WriteResult ObjectStream::SaveToFile(const std::filesystem::path& path) const {
  return config::WriteWholeFile(path, std::span<const std::uint8_t>(m_bytes));
}

const CircuitContext& ObjectStream::Context() const { return m_context ? *m_context : BuiltInContext(); }

bool ObjectStream::Seek(std::size_t position) {
  if (m_failed) return false;
  if (position > m_bytes.size()) {
    m_failed = true;
    return false;
  }
  m_position = position;
  return true;
}

void ObjectStream::Clear() {
  m_bytes.clear();
  m_position = 0;
  m_failed = false;
  m_failureReported = false;
}

void ObjectStream::Put(const std::uint8_t* data, std::size_t count) {
  if (m_failed || count == 0) return;
  const std::size_t end = m_position + count;
  if (end > m_bytes.size()) m_bytes.resize(end);
  std::memcpy(m_bytes.data() + m_position, data, count);
  m_position = end;
}

// Words and reals make up most of a record: a copy of known size compiles to a few moves, not a library call.
template <std::size_t kCount>
void ObjectStream::PutFixed(const std::uint8_t* data) {
  if (m_failed) return;
  const std::size_t end = m_position + kCount;
  if (end > m_bytes.size()) m_bytes.resize(end);
  std::memcpy(m_bytes.data() + m_position, data, kCount);
  m_position = end;
}

void ObjectStream::WriteByte(std::uint8_t value) { PutFixed<1>(&value); }

void ObjectStream::WriteWord(std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
  PutFixed<2>(bytes);
}

void ObjectStream::WriteInt16(std::int16_t value) { WriteWord(static_cast<std::uint16_t>(value)); }

void ObjectStream::WriteReal48(const numeric::Real48& value) {
  PutFixed<std::tuple_size_v<numeric::Real48::Bytes>>(value.GetBytes().data());
}

void ObjectStream::WriteReal(numeric::Extended value) {
  // Rounding to 48 bits first gives the same bytes for every value the format holds; only the others (too
  // large, infinite, not a number) need the clamp.
  if (const std::optional<numeric::Real48> real = numeric::Real48::FromExtended(value)) {
    WriteReal48(*real);
    return;
  }
  const std::optional<numeric::Real48> clamped = numeric::Real48::FromExtended(numeric::ClampTo48(value));
  WriteReal48(clamped.value_or(numeric::Real48{}));
}

void ObjectStream::WriteString(const std::optional<std::string>& text) {
  if (!text) {
    WriteWord(0);
    return;
  }
  const std::size_t length = std::min(text->size(), kMaxStringLength);
  WriteWord(static_cast<std::uint16_t>(length));
  Put(reinterpret_cast<const std::uint8_t*>(text->data()), length);
}

void ObjectStream::WriteBytes(std::span<const std::uint8_t> bytes) { Put(bytes.data(), bytes.size()); }

void ObjectStream::WriteObject(Streamable* object) {
  if (m_failed) return;
  if (!object) {
    WriteWord(0);
    return;
  }
  const std::uint16_t type = object->TypeNumber();
  if (type == 0 || !Context().registry.IsRegistered(type)) {
    m_failed = true;
    return;
  }
  WriteWord(type);
  object->Store(*this);
}

bool ObjectStream::Require(std::size_t count) {
  if (m_failed) return false;
  if (Remaining() < count) {
    m_failed = true;
    return false;
  }
  return true;
}

std::uint8_t ObjectStream::ReadByte() {
  if (!Require(1)) return 0;
  return m_bytes[m_position++];
}

std::uint16_t ObjectStream::ReadWord() {
  if (!Require(2)) return 0;
  const std::uint16_t value =
      static_cast<std::uint16_t>(m_bytes[m_position] | (static_cast<unsigned>(m_bytes[m_position + 1]) << 8));
  m_position += 2;
  return value;
}

std::int16_t ObjectStream::ReadInt16() { return static_cast<std::int16_t>(ReadWord()); }

numeric::Real48 ObjectStream::ReadReal48() {
  numeric::Real48::Bytes bytes{};
  if (!Require(bytes.size())) return {};
  std::memcpy(bytes.data(), m_bytes.data() + m_position, bytes.size());
  m_position += bytes.size();
  return numeric::Real48::FromBytes(bytes);
}

numeric::Extended ObjectStream::ReadReal() { return ReadReal48().ToExtended(); }

std::optional<std::string> ObjectStream::ReadString() {
  const std::uint16_t length = ReadWord();
  if (m_failed || length == 0) return std::nullopt;
  if (!Require(length)) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_position), length);
  m_position += length;
  return text;
}

bool ObjectStream::ReadBytes(std::span<std::uint8_t> bytes) {
  if (!Require(bytes.size())) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return false;
  }
  std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), bytes.size(), bytes.begin());
  m_position += bytes.size();
  return true;
}

bool ObjectStream::Skip(std::size_t count) {
  if (!Require(count)) return false;
  m_position += count;
  return true;
}

std::unique_ptr<Streamable> ObjectStream::ReadObject() {
  const std::uint16_t type = ReadWord();
  if (m_failed || type == 0) return nullptr;
  const LineRegistry& registry = Context().registry;
  if (!registry.IsRegistered(type) || m_nesting >= kMaxNesting) {
    m_failed = true;
    return nullptr;
  }
  ++m_nesting;
  std::unique_ptr<Streamable> object = registry.Load(type, *this);
  --m_nesting;
  if (!object || m_failed) {
    m_failed = true;
    return nullptr;
  }
  return object;
}

}  // namespace voltrace::circuit
