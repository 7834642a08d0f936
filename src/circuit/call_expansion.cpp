// Expansion of the call lines during flattening: the called lines (a subcircuit body, or the netlist of a
// library file) are numbered with the call's designation as prefix, their formal pins joined to the call's
// nodes, and appended to the calling netlist.
#include <array>
#include <cmath>
#include <string>

#include "circuit/circuit_context.h"
#include "circuit/explode.h"
#include "circuit/file_lookup.h"
#include "circuit/host.h"
#include "circuit/library_call.h"
#include "circuit/netlist.h"
#include "circuit/netlist_lookup.h"
#include "circuit/no_case.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "circuit/subcircuit_call.h"
#include "circuit/subcircuit_definition.h"

namespace voltrace::circuit {

namespace {

constexpr Extended kTemperatureResolution = 0.01L;

using PinNames = std::array<OptionalString, kMaxPins>;

std::string_view TextOf(const OptionalString& text) { return text ? std::string_view(*text) : std::string_view{}; }

// Remarks and subcircuit headers have no temperature.
bool HasTemperature(const NetLine& line) {
  const std::uint16_t type = line.TypeNumber();
  return type != line_type::kRemark && type != line_type::kSubcircuit;
}

void ShowNotRetrieved(Host& host, std::string_view name) {
  std::string text(Text(StringId<1000>()));
  text.append(name);
  host.MessageBox(0, text, box::kOk | box::kIconInformation);
}

void ShowMissingPin(Host& host, std::string_view pin, std::string_view callName) {
  std::string text(Text(StringId<1001>()));
  text.append(pin).append(Text(StringId<1002>())).append(callName).append(Text(StringId<1003>()));
  host.MessageBox(0, text, box::kOk | box::kIconExclamation);
}

// The called netlist becomes a child of the calling one for the rest of the flattening.
void Adopt(Netlist& called, Netlist& caller) {
  called.SetFileSettings(caller.FileSettings());
  called.SetDepth(static_cast<std::int16_t>(caller.Depth() + 1));
  called.SetMaxDepth(caller.MaxDepth());
  called.SetScratchStream(caller.SharedScratchStream());
  called.SetParent(&caller);
}

// A call temperature away from the reference shifts every called line by the difference, once.
void ApplyCallTemperature(const NetLine& call, Netlist& called) {
  const Extended shift = call.GetTemperature() - call.ReferenceTemperature();
  if (std::fabs(shift) <= kTemperatureResolution) return;
  for (const auto& line : called.Lines()) {
    if (HasTemperature(*line)) line->SetTemperature(line->GetTemperature() + shift);
  }
}

// Joins each formal pin to the call's node of the same index: every unnumbered pin of the called lines
// named like the formal pin takes the call's node name and number.
void MapPins(const NetLine& call, const PinNames& formalPins, Netlist& called, const ExplodeContext& context,
             Host& host) {
  for (int pin = 1; pin <= kMaxPins; ++pin) {
    const OptionalString& formal = formalPins[pin - 1];
    const OptionalString& actual = call.GetPinName(pin);
    if (!formal || !actual) continue;
    std::int16_t node = context.FindNode(*actual);
    if (node < 0) node = call.GetNode(pin);
    bool used = false;
    for (const auto& line : called.Lines()) {
      for (int linePin = 1; linePin <= kMaxPins; ++linePin) {
        const OptionalString& name = line->GetPinName(linePin);
        if (!name || line->GetNode(linePin) != -1 || !EqualNoCase(*name, *formal)) continue;
        line->SetPinName(linePin, *actual);
        line->SetNode(linePin, node);
        used = true;
      }
    }
    if (!used) ShowMissingPin(host, *formal, TextOf(call.GetName()));
  }
}

// The steps both call kinds share once the called netlist exists: temperature, pins, numbering under the
// call's designation, and appending the result to the calling netlist.
void ExpandCalled(const NetLine& call, const PinNames& formalPins, Netlist& called, Netlist& caller,
                  ExplodeContext& context, Host& host) {
  ApplyCallTemperature(call, called);
  MapPins(call, formalPins, called, context, host);

  std::string outerPrefix = context.Prefix();
  context.SetPrefix(std::string(TextOf(call.GetName())));
  NumberAndExpand(called, context, host);
  context.SetPrefix(std::move(outerPrefix));
  if (context.Failed()) return;

  for (const auto& line : called.Lines()) {
    if (caller.Count() >= Netlist::kMaxLines) {
      context.SetFailed();
      ShowMessage(host, StringId<1015>(), box::kOk | box::kIconExclamation);
      return;
    }
    line->CloneInto(caller, host);
  }
}

}  // namespace

void SubcircuitCall::ExpandInto(ExplodeContext& context, Host& host) {
  Netlist* caller = GetOwner();
  if (!caller) {
    context.SetFailed();
    return;
  }
  const OptionalString& subcircuitName = GetModelName();

  NetLine* found = FindInOwnLinesByPath(line_type::kSubcircuit, subcircuitName, *caller);
  if (!found && caller->Parent()) {
    found = FindInNetlistByPath(line_type::kSubcircuit, subcircuitName, caller->Parent());
  }
  auto* definition = dynamic_cast<SubcircuitDefinition*>(found);
  if (!definition) {
    context.SetFailed();
    ShowNotRetrieved(host, TextOf(subcircuitName));
    return;
  }

  Netlist called(&caller->Context());
  Adopt(called, *caller);
  if (Netlist* body = definition->GetBody()) {
    // The body's lines clone through their own netlist, which has no scratch stream outside a flattening.
    std::shared_ptr<ObjectStream> bodyScratch = body->SharedScratchStream();
    body->SetScratchStream(caller->SharedScratchStream());
    for (const auto& line : body->Lines()) line->CloneInto(called, host);
    body->SetScratchStream(std::move(bodyScratch));
  }
  ResetNodes(called);

  PinNames formalPins;
  for (int pin = 1; pin <= kMaxPins; ++pin) formalPins[pin - 1] = definition->GetFormalPin(pin);
  ExpandCalled(*this, formalPins, called, *caller, context, host);
}

void LibraryCall::ExpandInto(ExplodeContext& context, Host& host) {
  Netlist* caller = GetOwner();
  if (!caller) {
    context.SetFailed();
    return;
  }
  const std::string_view kind = TextOf(GetKind());
  const NetlistFileSettings& settings = caller->FileSettings();

  std::unique_ptr<Netlist> called;
  const auto file = LocateLibrary(kind, settings.libraryDirectory, settings.libraryExtension);
  if (file) {
    if (auto stream = ObjectStream::OpenFile(*file, &caller->Context(), &host)) {
      called = stream->ReadObjectAs<Netlist>();
      if (stream->Failed()) called.reset();
    }
  }
  if (!called) {
    context.SetFailed();
    ShowNotRetrieved(host, kind);
    return;
  }

  Adopt(*called, *caller);
  ResetNodes(*called);

  PinNames libraryPins;
  for (int pin = 1; pin <= kMaxPins; ++pin) libraryPins[pin - 1] = GetLibPinName(pin);
  ExpandCalled(*this, libraryPins, *called, *caller, context, host);
}

}  // namespace voltrace::circuit
