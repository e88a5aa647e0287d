#pragma once
// The workstation's side of kvarelon-lab: "kvarelon-lab serve" runs one of
// a fixed set of steps, each a plain word and its arguments, never a shell
// command. It is what the teacher's computer runs over ssh on every
// workstation, and it is also the forced command of a key restricted to
// this tool in authorized_keys:
//
//   command="/usr/bin/kvarelon-lab serve",restrict ssh-ed25519 AAAA... teacher@lab
//
// There the request comes in SSH_ORIGINAL_COMMAND and must be
// "kvarelon-lab serve STEP WORDS..." exactly as the teacher's tool writes
// it; anything else is refused. The steps:
//
//   status ROOT PROGRAM            kvarelon-results status --json of the test on that drive
//   check  ROOT PROGRAM            version, \TEST\ writable, free room, clock, status (key=value lines)
//   list   ROOT                    "SIZE SHA-256 NAME" of every file of \TEST\ (no links)
//   read   ROOT NAME OFFSET        the file's bytes from OFFSET on
//   send   ROOT PROGRAM NAME SIZE SHA-256
//                                  standard input as \TEST\NAME (a .CFG) through a temporary file
//                                  and a rename, unless a run is in progress or interrupted there
//   remove ROOT NAME SIZE SHA-256  \TEST\NAME, a configuration (.CFG), if it is still exactly that
//
// "kvarelon-lab serve --drive-root DIR" in authorized_keys serves that drive
// root only.
//
// Nothing else is ever changed on the workstation.

#include <QStringList>

namespace kv::lab {

// Exit statuses of a step, read by the teacher's tool.
enum ServeExit : int {
    kServeDone = 0,
    kServeRefusedRequest = 1,  // not a request of this tool: the forced command refuses it
    kServeNoFolder = 3,        // no \TEST\ under the drive root
    kServeFailed = 4,          // the step could not be done; the reason on standard output
    kServeRunThere = 5,        // send, remove: a run is in progress or broken off; its status on standard output
    kServeChanged = 6,         // remove: the file is not the one collected
};

// args: what follows "serve" on the command line.
int ServeMain(const QStringList& args);

}  // namespace kv::lab
