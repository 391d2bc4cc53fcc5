// Counting what a loaded library calls outside itself on one thread: the host's proof that a
// module's render path allocates nothing, takes no lock and makes no system call.
//
// Hook(path) redirects every function that the library imports (natively: its PLT and GOT slots
// of function symbols; on Windows: its import address table, delay-loaded imports left alone)
// through a small thunk of its own. The thunk counts the call when the calling thread is the
// watched one and jumps on to the function; on every other thread it only jumps on. Nothing else
// about the call changes, and calls the library makes to itself are not seen.
//
// Each counted function is classified by its name (and, natively, the library it resolved to):
// an allocation (malloc, operator new, HeapAlloc, ...), a lock or wait (pthread_mutex_lock,
// EnterCriticalSection, WaitForSingleObject, Sleep, ...), harmless (memcpy, memset, the math
// functions, the sanitizers' hooks), a call into the host's own libraries, or else a system
// call (anything else of the system and its runtime, the safe assumption).
//
// One implementation per OS: CallCounter_posix.cpp (x86-64 and i386 ELF) and
// CallCounter_win32.cpp (x86 PE); CallCounter.cpp holds the classification.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simdriver::calls {

enum class Kind { Allocation, Lock, System, Host, Harmless };

const char* KindName(Kind kind);  // "allocation", "lock", "system call", "host", "harmless"

// The kind of a function by its name and (when known) the file name of the library that
// defines it.
Kind Classify(const std::string& function, const std::string& definingLibrary);

struct CountedCall {
    std::string library;   // file name of the hooked library that made the calls
    std::string function;  // the imported function's name
    Kind kind = Kind::System;
    int64_t calls = 0;
};

// Full paths of every library loaded in the process now (the program itself excluded).
std::vector<std::string> LoadedLibraries();

// The counter is process-wide: one set of hooks and one watched thread.
// Hooks every import of the loaded library with that path: the number of imports hooked, or -1
// with the reason. Hooking a library twice hooks it once. Hooks stay until the program ends
// (the thunks stay valid after their library is unloaded).
int32_t Hook(const std::string& libraryPath, std::string& error);
// The thread that calls this is watched from now on (one thread at a time; the last call wins).
void WatchThisThread();
// No thread is watched.
void StopWatching();
// Every count back to zero.
void Reset();
// The calls counted since the last reset, by library and function, only those counted at least once.
std::vector<CountedCall> Counts();

namespace detail {
// For the OS files: the counts of every hooked slot made one entry per library and function
// (a function can sit in more than one slot of a library), in order, leaving out zeros.
std::vector<CountedCall> MergeSlots(const std::vector<CountedCall>& slots);
}  // namespace detail

}  // namespace simdriver::calls
