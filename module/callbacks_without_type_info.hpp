#pragma once
// Read first by every file of the program's module in the optimised builds: the first header of the
// module's precompiled header, and given on the command line to the files built without it.
//
// A std::function keeps, for each kind of callable it is given, that kind's type information, for its
// target_type() and target<T>(), which no code of ours calls. Most callables are lambdas, each a type of
// its own, so that information is about 1.3 MB of the module (the types' names, and objects that point at
// the C++ runtime), and relocating those objects is about 40% of what the loader reads and writes in the
// module at every start. The standard library leaves it out where its test for the language's type
// information says there is none, so that test is switched off here, for the headers read after this one
// (in a file built with the precompiled header it is on again after it: the library headers that header
// holds, <functional> and <memory> among them, were read without it). The language's own type information
// (typeid, dynamic_cast, exceptions, virtual tables) stays as it is: only the library's choices read the
// test. The few library calls that answer differently without it (a callable's target, a shared
// pointer's deleter, a synchronised stream's emit) are used nowhere in the module, and
// scripts/check_library_type_info.py fails the suite if one comes in.
//
// std::any is read before, with the test on: it keeps telling its held types apart by their type
// information. The linker folds the handlers of held types of one layout into one, so their addresses
// alone cannot tell those types apart.
#include <any>

#undef __cpp_rtti
