#pragma once
// Playing a file on a port: the work of PlayFile, StopPlayFile and IsPlaying over the Library,
// for the control's methods and for the sequences that play (lists, phrases, calls, menus).
//
// PlayFile opens the file, decides its coding and where its sound starts (play_file_kind.h),
// resets the channel's play ring and hands the play to the event reader (playState kStarted), which
// streams it (channel/play_stream.h). The start is reported with pmPlayStart (0); the end with
// pmPlayStop, carrying the play's generation so that its handling touches this play only:
// ssNormal after the card has played everything (the reader, on card event 0x26), ssDigitReceived
// on a terminating digit (the reader), ssStopped from StopPlayFile.
//
// Control thread only; each call takes libraryLock for what the event reader shares.
#include <cstdint>
#include <string>

#include "tellanlib200/channel/library.h"

namespace tellan::voice {

struct PlayOptions {
  bool forcePlay = false;        // a running play is stopped (ssStopped) for the new one
  bool autoClearDigits = false;  // the digit buffer is emptied when the play starts
  // The application's play (the control's PlayFile), not a file of a list, a call, a menu or a
  // prompt: when it starts, a list waiting between its files on the port ends (ListHooks).
  bool application = false;
  // A list's next file: it starts only while the list still waits for it
  // (ListHooks::WaitsForFile); otherwise nothing changes and PlayFile answers kNotWanted.
  bool listFile = false;
};

// Starts playing `fileName` (opened by that exact name) on `port`. `termDigits`: "" none, "@"
// any digit, else the digits that end the play. `origin`: see play_file_kind.h.
// Returns 0 started, -1 the file cannot be opened, 2 the channel plays and forcePlay is false,
// 4 no GSM decoder state, 3 the port is not one of the running library's, kNotWanted a list's
// file the list no longer waits for.
std::int16_t PlayFile(Library& library, int port, const std::string& fileName,
                      const std::string& termDigits, std::int32_t origin,
                      const PlayOptions& options);

// Ends the port's play at once: the card is told to stop, the file is closed, a running play
// list or phrase list is abandoned, pmPlayStop (ssStopped) is posted. `playing` stays set until
// that message is handled. Returns 0 stopped, 1 no play runs, 3 port check failed.
std::int16_t StopPlayFile(Library& library, int port);

// Whether a play runs on the port (false for a port outside the running library).
bool IsPlaying(Library& library, int port);

}  // namespace tellan::voice
