#pragma once

// The launch modes that need the desktop, the session bus, the keyring or the
// network (the menu-bar application, the popover rendering, the cloud
// commands) live in a module of their own, kelvora-app.so. The kelvora
// executable holds only the command-line modes that need none of that and
// loads the module for the others, so those start without mapping and binding
// the GUI and network libraries.
namespace kelvora::application_module {

// The module's file: beside the executable in the build tree, in the
// package's private library folder once installed.
inline constexpr const char* fileName = "kelvora-app.so";

// The name under which the module exports its entry (kelvora_application_main).
inline constexpr const char* entryName = "kelvora_application_main";
using Entry = int (*)(int argc, char** argv);

// Loads the module, binding all of it at once, and answers what its entry
// answers for the arguments; 1, with one line on standard error, when it
// cannot be loaded.
int run(int argc, char** argv);

}  // namespace kelvora::application_module

// The module's entry: runs the launch mode the arguments choose, as main does,
// and answers the process's exit status.
extern "C" int kelvora_application_main(int argc, char** argv);
