// The fault table: calls that fail on request, each a row of sim::FailingCalls.
#include <iterator>
#include <stdexcept>

#include "sim/world.h"

namespace {

// Plain data, usable before any world exists and after it is gone: the heap
// calls consult it while program-wide texts are built and released.
struct Entry {
  int row;  // in sim::FailingCalls
  long nth;
  bool fromThenOn;
  DWORD error;
  sim::FaultKind kind;
  long seen;  // calls of this name since the fault was set
};

constexpr int kTableSize = 32;
constinit Entry table[kTableSize] = {};
constinit int used = 0;

// Whether a fault fails this call of the row's name, and with what.
bool FaultFor(int row, DWORD* error, sim::FaultKind* kind) {
  if (used == 0) return false;
  bool fails = false;
  for (int i = 0; i < used; ++i) {
    Entry& e = table[i];
    if (e.row != row) continue;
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

bool FaultFires(CallName name) {
  DWORD error;
  FaultKind kind;
  return FaultFor(name.Row(), &error, &kind);
}

FaultKind CallFault(CallName name, std::string args) {
  DWORD error = 0;
  FaultKind kind = FaultKind::None;
  if (FaultFor(name.Row(), &error, &kind)) {
    W().failed.push_back(Call{name.Name(), args, NowMs()});
    SetError(error);
  }
  Log(name.Name(), std::move(args));
  return kind;
}

bool CallFails(CallName name, std::string args) {
  return CallFault(name, std::move(args)) != FaultKind::None;
}

void AmendLastArgs(std::string args) {
  World& w = W();
  if (!w.calls.empty()) w.calls.back().args = std::move(args);
}

}  // namespace detail

const FailingCall* FailingCallNamed(const std::string& name) {
  for (const FailingCall& call : FailingCalls)
    if (name == call.name) return &call;
  return nullptr;
}

void InjectFault(const Fault& fault) {
  if (used == kTableSize) throw std::length_error("InjectFault: the fault table is full");
  const FailingCall* call = FailingCallNamed(fault.call);
  if (!call)
    throw std::invalid_argument("InjectFault: no simulated call of this name can fail: " + fault.call);
  if (fault.nth < 1) throw std::invalid_argument("InjectFault: calls are counted from 1");
  if (fault.kind == FaultKind::None) throw std::invalid_argument("InjectFault: a fault must fail the call");
  table[used++] = Entry{int(call - FailingCalls), fault.nth, fault.fromThenOn, fault.error, fault.kind, 0};
}

void ClearFaults() {
  used = 0;
}

std::vector<Call> FailedCalls() {
  return detail::W().failed;
}

}  // namespace sim
