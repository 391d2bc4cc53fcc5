// Group function objects: one call of a process-group operation, captured with its arguments.
//
// A routine of the routine table builds one of these on its stack and hands it to the dispatch
// (Dispatch.h), which runs it at once on the calling thread inside the lock bracket and the
// exception barrier. Running reads the module's group pointer at that moment and calls the stored
// operation on it with the stored arguments in order.
//
// SnArgGroupFunc<T1 ... Tn> derives from S(n-1)ArgGroupFunc<T1 ... Tn-1> and adds the last
// argument. Every level keeps an operation of its own argument list; a level that serves as the
// argument store of a longer list leaves its own operation null and is never run as such. The
// argument types are exactly those of the operation: 16-bit and byte arguments stay 16-bit and
// byte. The operation may be virtual (the call goes through the group's current class) or one of
// the group's non-virtual adapters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/ModuleGlobals.h"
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

struct S0ArgGroupFunc : SGenFuncRetLong {
    using Operation = int32_t (CProcessGroupInterface::*)();
    explicit S0ArgGroupFunc(Operation operation) : fOperation(operation) {}
    int32_t Run() override { return (gProcessGroup->*fOperation)(); }

protected:
    S0ArgGroupFunc() : fOperation(nullptr) {}
    Operation fOperation;
};

template <class T1>
struct S1ArgGroupFunc : S0ArgGroupFunc {
    using Operation = int32_t (CProcessGroupInterface::*)(T1);
    S1ArgGroupFunc(Operation operation, T1 a1) : fOperation1(operation), fArg1(a1) {}
    int32_t Run() override { return (gProcessGroup->*fOperation1)(fArg1); }

protected:
    explicit S1ArgGroupFunc(T1 a1) : fOperation1(nullptr), fArg1(a1) {}
    Operation fOperation1;
    T1 fArg1;
};

template <class T1, class T2>
struct S2ArgGroupFunc : S1ArgGroupFunc<T1> {
    using Operation = int32_t (CProcessGroupInterface::*)(T1, T2);
    S2ArgGroupFunc(Operation operation, T1 a1, T2 a2) : S1ArgGroupFunc<T1>(a1), fOperation2(operation), fArg2(a2) {}
    int32_t Run() override { return (gProcessGroup->*fOperation2)(this->fArg1, fArg2); }

protected:
    S2ArgGroupFunc(T1 a1, T2 a2) : S1ArgGroupFunc<T1>(a1), fOperation2(nullptr), fArg2(a2) {}
    Operation fOperation2;
    T2 fArg2;
};

template <class T1, class T2, class T3>
struct S3ArgGroupFunc : S2ArgGroupFunc<T1, T2> {
    using Operation = int32_t (CProcessGroupInterface::*)(T1, T2, T3);
    S3ArgGroupFunc(Operation operation, T1 a1, T2 a2, T3 a3)
        : S2ArgGroupFunc<T1, T2>(a1, a2), fOperation3(operation), fArg3(a3) {}
    int32_t Run() override { return (gProcessGroup->*fOperation3)(this->fArg1, this->fArg2, fArg3); }

protected:
    S3ArgGroupFunc(T1 a1, T2 a2, T3 a3) : S2ArgGroupFunc<T1, T2>(a1, a2), fOperation3(nullptr), fArg3(a3) {}
    Operation fOperation3;
    T3 fArg3;
};

template <class T1, class T2, class T3, class T4>
struct S4ArgGroupFunc : S3ArgGroupFunc<T1, T2, T3> {
    using Operation = int32_t (CProcessGroupInterface::*)(T1, T2, T3, T4);
    S4ArgGroupFunc(Operation operation, T1 a1, T2 a2, T3 a3, T4 a4)
        : S3ArgGroupFunc<T1, T2, T3>(a1, a2, a3), fOperation4(operation), fArg4(a4) {}
    int32_t Run() override {
        return (gProcessGroup->*fOperation4)(this->fArg1, this->fArg2, this->fArg3, fArg4);
    }

protected:
    S4ArgGroupFunc(T1 a1, T2 a2, T3 a3, T4 a4)
        : S3ArgGroupFunc<T1, T2, T3>(a1, a2, a3), fOperation4(nullptr), fArg4(a4) {}
    Operation fOperation4;
    T4 fArg4;
};

template <class T1, class T2, class T3, class T4, class T5>
struct S5ArgGroupFunc : S4ArgGroupFunc<T1, T2, T3, T4> {
    using Operation = int32_t (CProcessGroupInterface::*)(T1, T2, T3, T4, T5);
    S5ArgGroupFunc(Operation operation, T1 a1, T2 a2, T3 a3, T4 a4, T5 a5)
        : S4ArgGroupFunc<T1, T2, T3, T4>(a1, a2, a3, a4), fOperation5(operation), fArg5(a5) {}
    int32_t Run() override {
        return (gProcessGroup->*fOperation5)(this->fArg1, this->fArg2, this->fArg3, this->fArg4, fArg5);
    }

protected:
    S5ArgGroupFunc(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5)
        : S4ArgGroupFunc<T1, T2, T3, T4>(a1, a2, a3, a4), fOperation5(nullptr), fArg5(a5) {}
    Operation fOperation5;
    T5 fArg5;
};

template <class T1, class T2, class T3, class T4, class T5, class T6>
struct S6ArgGroupFunc : S5ArgGroupFunc<T1, T2, T3, T4, T5> {
    using Operation = int32_t (CProcessGroupInterface::*)(T1, T2, T3, T4, T5, T6);
    S6ArgGroupFunc(Operation operation, T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6)
        : S5ArgGroupFunc<T1, T2, T3, T4, T5>(a1, a2, a3, a4, a5), fOperation6(operation), fArg6(a6) {}
    int32_t Run() override {
        return (gProcessGroup->*fOperation6)(this->fArg1, this->fArg2, this->fArg3, this->fArg4, this->fArg5,
                                             fArg6);
    }

protected:
    S6ArgGroupFunc(T1 a1, T2 a2, T3 a3, T4 a4, T5 a5, T6 a6)
        : S5ArgGroupFunc<T1, T2, T3, T4, T5>(a1, a2, a3, a4, a5), fOperation6(nullptr), fArg6(a6) {}
    Operation fOperation6;
    T6 fArg6;
};

// The group function object class for an argument list.
namespace groupfunc_detail {
template <size_t N, class... T>
struct SFor;
template <>
struct SFor<0> {
    using Type = S0ArgGroupFunc;
};
template <class... T>
struct SFor<1, T...> {
    using Type = S1ArgGroupFunc<T...>;
};
template <class... T>
struct SFor<2, T...> {
    using Type = S2ArgGroupFunc<T...>;
};
template <class... T>
struct SFor<3, T...> {
    using Type = S3ArgGroupFunc<T...>;
};
template <class... T>
struct SFor<4, T...> {
    using Type = S4ArgGroupFunc<T...>;
};
template <class... T>
struct SFor<5, T...> {
    using Type = S5ArgGroupFunc<T...>;
};
template <class... T>
struct SFor<6, T...> {
    using Type = S6ArgGroupFunc<T...>;
};
}  // namespace groupfunc_detail

template <class... T>
using GroupFunc = typename groupfunc_detail::SFor<sizeof...(T), T...>::Type;

// Captures a call of `operation` with `args`. The arguments must have exactly the operation's
// parameter types, so a routine cannot silently narrow or widen what the host passed.
template <class... P, class... A>
    requires(sizeof...(P) == sizeof...(A) && (std::is_same_v<P, A> && ...))
GroupFunc<P...> MakeGroupFunc(int32_t (CProcessGroupInterface::*operation)(P...), A... args) {
    return GroupFunc<P...>(operation, args...);
}

// A call of one of the group's pointer-answering adapters (the bus-automation queries). The
// object runs like any other (answering 0) and keeps the adapter's answer for the routine, so the
// dispatch stays a 32-bit code path and a failed call is told apart from a pointer.
template <class T1, class T2, class T3>
struct SPointerGroupFunc : S3ArgGroupFunc<T1, T2, T3> {
    using PointerOperation = intptr_t (CProcessGroupInterface::*)(T1, T2, T3);
    SPointerGroupFunc(PointerOperation operation, T1 a1, T2 a2, T3 a3)
        : S3ArgGroupFunc<T1, T2, T3>(a1, a2, a3), fPointerOperation(operation) {}
    int32_t Run() override {
        fResult = (gProcessGroup->*fPointerOperation)(this->fArg1, this->fArg2, this->fArg3);
        return 0;
    }
    intptr_t Result() const { return fResult; }

private:
    PointerOperation fPointerOperation;
    intptr_t fResult = 0;
};
