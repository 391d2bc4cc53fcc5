// Group function objects: one call of a process-group operation, captured with its arguments.
//
// A routine of the routine table builds one of these on its stack and hands it to the dispatch
// (Dispatch.h), which runs it at once on the calling thread inside the lock bracket and the
// exception barrier. Running reads the module's group pointer at that moment and calls the stored
// operation on it with the stored arguments in order.
//
// The argument types are exactly those of the operation: 16-bit and byte arguments stay 16-bit
// and byte. A group operation may be virtual (the call goes through the group's current class) or
// one of the group's non-virtual adapters. A process operation is run on the process that the
// group resolves from the type ID and process reference the host passed (see
// CProcessGroupInterface::OnProcess).
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroupInterface.h"

// The one operation of every group function object. Objects live on the routine's stack and are
// never deleted through this base, hence no virtual destructor.
struct SGenFuncRetLong {
    virtual int32_t Run() = 0;

protected:
    SGenFuncRetLong() = default;
    SGenFuncRetLong(const SGenFuncRetLong&) = default;
    SGenFuncRetLong& operator=(const SGenFuncRetLong&) = default;
    ~SGenFuncRetLong() = default;
};

// A call of a group operation with the argument list P.
template <class... P>
struct SGroupFunc final : SGenFuncRetLong {
    using Operation = int32_t (CProcessGroupInterface::*)(P...);
    explicit SGroupFunc(Operation operation, P... args) : fOperation(operation), fArgs(args...) {}
    int32_t Run() override {
        return std::apply([this](P... args) { return (gProcessGroup->*fOperation)(args...); }, fArgs);
    }

private:
    Operation fOperation;
    std::tuple<P...> fArgs;
};

// Captures a call of `operation` with `args`. The arguments must have exactly the operation's
// parameter types, so a routine cannot silently narrow or widen what the host passed.
template <class... P, class... A>
requires(sizeof...(P) == sizeof...(A) && (std::is_same_v<P, A> && ...))
    SGroupFunc<P...> MakeGroupFunc(int32_t (CProcessGroupInterface::*operation)(P...), A... args) {
    return SGroupFunc<P...>(operation, args...);
}

// A call of one of the group's pointer-answering adapters (the bus-automation queries). The
// object runs like any other (answering 0) and keeps the adapter's answer for the routine, so the
// dispatch stays a 32-bit code path and a failed call is told apart from a pointer.
template <class... P>
struct SPointerGroupFunc final : SGenFuncRetLong {
    using PointerOperation = intptr_t (CProcessGroupInterface::*)(P...);
    explicit SPointerGroupFunc(PointerOperation operation, P... args) : fOperation(operation), fArgs(args...) {}
    int32_t Run() override {
        fResult = std::apply([this](P... args) { return (gProcessGroup->*fOperation)(args...); }, fArgs);
        return 0;
    }
    intptr_t Result() const { return fResult; }

private:
    PointerOperation fOperation;
    std::tuple<P...> fArgs;
    intptr_t fResult = 0;
};

// A call of a per-process operation: the group resolves the process that the type ID and the
// process reference name, then the operation runs on it with the rest of the arguments. `Lookup`
// says what a missing process answers and whether the group's access check runs first.
template <auto Operation, EProcessLookup Lookup, class... P>
struct SProcessFunc final : SGenFuncRetLong {
    explicit SProcessFunc(TypeID type, ProcRef process, P... args) : fType(type), fProcess(process), fArgs(args...) {}
    int32_t Run() override {
        return std::apply(
            [this](P... args) { return gProcessGroup->OnProcess<Operation, Lookup>(fType, fProcess, args...); }, fArgs);
    }

private:
    TypeID fType;
    ProcRef fProcess;
    std::tuple<P...> fArgs;
};

// Captures a call of the process operation `Operation` on the process (type, process) with
// `args`, which must have exactly the operation's parameter types.
template <auto Operation, EProcessLookup Lookup, class... P, class... A>
requires(sizeof...(P) == sizeof...(A) && (std::is_same_v<P, A> && ...))
    SProcessFunc<Operation, Lookup, P...> MakeProcessFuncOf(int32_t (CProcess::*)(P...), TypeID type, ProcRef process,
                                                            A... args) {
    return SProcessFunc<Operation, Lookup, P...>(type, process, args...);
}

template <auto Operation, EProcessLookup Lookup = EProcessLookup::kProcess, class... A>
auto MakeProcessFunc(TypeID type, ProcRef process, A... args) {
    return MakeProcessFuncOf<Operation, Lookup>(Operation, type, process, args...);
}
