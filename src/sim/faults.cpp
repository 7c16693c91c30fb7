// The fault table: calls that fail on request, keyed by the call's name.
#include <cstring>
#include <stdexcept>

#include "sim/world.h"

namespace {

// Plain data, usable before any world exists and after it is gone: the heap
// calls consult it while program-wide texts are built and released.
struct Entry {
  char call[64];
  long nth;
  bool fromThenOn;
  DWORD error;
  sim::FaultKind kind;
  long seen;  // calls of this name since the fault was set
};

constexpr int kTableSize = 32;
constinit Entry table[kTableSize] = {};
constinit int used = 0;

// Whether a fault fails this call of name, and with what.
bool FaultFor(const char* name, DWORD* error, sim::FaultKind* kind) {
  if (used == 0) return false;
  bool fails = false;
  for (int i = 0; i < used; ++i) {
    Entry& e = table[i];
    if (std::strcmp(e.call, name) != 0) continue;
    ++e.seen;  // every fault counts every call of its name, also when another one fails it
    if (fails || !(e.seen == e.nth || (e.fromThenOn && e.seen > e.nth))) continue;
    fails = true;
    *error = e.error;
    *kind = e.kind;
  }
  return fails;
}

}  // namespace

namespace sim {
namespace detail {

bool FaultFires(const char* name) {
  DWORD error;
  FaultKind kind;
  return FaultFor(name, &error, &kind);
}

FaultKind CallFault(const char* name, std::string args) {
  DWORD error = 0;
  FaultKind kind = FaultKind::None;
  if (FaultFor(name, &error, &kind)) {
    W().failed.push_back(Call{name, args, NowMs()});
    SetError(error);
  }
  Log(name, std::move(args));
  return kind;
}

bool CallFails(const char* name, std::string args) {
  return CallFault(name, std::move(args)) != FaultKind::None;
}

void AmendLastArgs(std::string args) {
  World& w = W();
  if (!w.calls.empty()) w.calls.back().args = std::move(args);
}

}  // namespace detail

void InjectFault(const Fault& fault) {
  if (used == kTableSize) throw std::length_error("InjectFault: the fault table is full");
  if (fault.call.empty() || fault.call.size() >= sizeof table[0].call)
    throw std::invalid_argument("InjectFault: no such call name: " + fault.call);
  if (fault.nth < 1) throw std::invalid_argument("InjectFault: calls are counted from 1");
  if (fault.kind == FaultKind::None) throw std::invalid_argument("InjectFault: a fault must fail the call");
  Entry& e = table[used++];
  std::memcpy(e.call, fault.call.c_str(), fault.call.size() + 1);
  e.nth = fault.nth;
  e.fromThenOn = fault.fromThenOn;
  e.error = fault.error;
  e.kind = fault.kind;
  e.seen = 0;
}

void ClearFaults() {
  used = 0;
}

std::vector<Call> FailedCalls() {
  return detail::W().failed;
}

}  // namespace sim
