/*
 * Gathers the control's snapshots and events into one state guarded by mutex_, and serves it as
 * copies or as streams. PublishSnapshot and PublishEvent update the state and, while streams are
 * open, append the changes to the shared journal. OpenStream gives a watcher the whole state and
 * the journal's place after it; CloseStream and CloseAll carry its drop count over. Locks are
 * taken in the order state, stream, journal. SetOrigin belongs before the first event, whose time
 * is fixed when it is published.
 */
#include "monitor/monitor_state.h"

#include <algorithm>

#include "monitor/port_words.h"
#include "monitor/render.h"

namespace tellan::monitor {

namespace {

// The empty line ends a server-sent event, and json must be a single line because each data line
// needs its own prefix.
std::string StreamMessage(const char* event, const std::string& json) {
  return std::string("event: ") + event + "\ndata: " + json + "\n\n";
}

}  // namespace

MonitorState::MonitorState(Limits limits)
    : limits_(limits), journal_(std::make_shared<Journal>(limits.streamCapacity)) {}

void MonitorState::SetOrigin(std::chrono::nanoseconds origin) {
  std::lock_guard lock(mutex_);
  origin_ = origin;
}

// Callers hold mutex_, which guards origin_. With an origin of 2 s, a time of 3.5 s gives 1.5.
double MonitorState::Seconds(std::chrono::nanoseconds at) const {
  return std::chrono::duration<double>(at - origin_).count();
}

void MonitorState::PublishSnapshot(const LibrarySnapshot& snapshot) {
  std::lock_guard lock(mutex_);
  started_ = snapshot.started;
  takenAt_ = snapshot.takenAt;
  // The sizes are compared first because this form of std::equal reads as many elements from the
  // second range as the first one has.
  const bool boardsChanged =
      boards_.size() != snapshot.boards.size() ||
      !std::equal(boards_.begin(), boards_.end(), snapshot.boards.begin(),
                  [](const BoardSnapshot& a, const BoardSnapshot& b) {
                    return a.open == b.open && a.restarts == b.restarts && a.ports == b.ports;
                  });
  boards_ = snapshot.boards;
  if (boardsChanged) Broadcast(StreamMessage("boards", BoardsJson(boards_)));

  const std::size_t count = snapshot.ports.size();
  // A different port count discards the old views and restarts each port's time in state at this
  // snapshot.
  if (ports_.size() != count) {
    ports_.assign(count, PortView{});
    since_.assign(count, snapshot.takenAt);
    sent_.assign(count, PortSnapshot{});
  }
  for (std::size_t i = 0; i < count; ++i) {
    PortView& view = ports_[i];
    std::string words = PortStateWords(snapshot.ports[i]);
    // Only new words restart the clock: words that changed at 10 s show 2.5 seconds in a snapshot
    // taken at 12.5 s.
    if (words != view.words) since_[i] = snapshot.takenAt;
    view.port = snapshot.ports[i];
    view.words = std::move(words);
    view.secondsInState = std::chrono::duration<double>(snapshot.takenAt - since_[i]).count();
    // Only what changed goes out: the time in state (the page counts it) and the bytes
    // recorded so far are no change.
    PortSnapshot compared = view.port;
    compared.recordedBytes = 0;
    if (!(compared == sent_[i])) {
      // Stored even when nobody watches, since a later stream starts from the whole state and
      // needs only the changes after it.
      sent_[i] = std::move(compared);
      if (!streams_.empty()) Broadcast(StreamMessage("port", PortJson(view)));
    }
  }
}

void MonitorState::PublishEvent(const std::string& name, int port, const std::string& args,
                                std::chrono::nanoseconds at) {
  std::lock_guard lock(mutex_);
  EventRecord record{Seconds(at), port, name, args};
  ++counters_.events[name];
  if (name == "OnPlayStart") ++counters_.plays;
  if (name == "OnRecordStart") ++counters_.recordings;
  if (name == "OnDigitDetected") ++counters_.digits;
  // For this event args is the text made by EventSink::CallResult.
  if (name == "OnAfterMakeCall") ++counters_.callResults[args];
  if (!streams_.empty()) Broadcast(StreamMessage("event", EventJson(record)));
  // Moved only after EventJson has read the record.
  timeline_.push_back(std::move(record));
  while (timeline_.size() > limits_.timeline) timeline_.pop_front();
}

void MonitorState::SetUnderruns(std::uint64_t underruns) {
  std::lock_guard lock(mutex_);
  counters_.underruns = underruns;
}

void MonitorState::Broadcast(std::string message) {
  if (streams_.empty()) return;
  journal_->Append(std::move(message));
}

// The caller must hold mutex_. OpenStream already does, and calling Read there would lock a
// non-recursive mutex twice.
View MonitorState::ReadLocked() const {
  View view;
  view.started = started_;
  view.seconds = Seconds(takenAt_);
  view.boards = boards_;
  view.ports = ports_;
  view.timeline = timeline_;
  view.counters = counters_;
  // Losses of closed streams are kept in a sum, so the total does not fall when a watcher leaves.
  view.eventsLost = droppedByClosed_;
  for (const auto& stream : streams_) {
    view.eventsLost += stream->Dropped();
    view.backlog += stream->Waiting();
  }
  view.streams = streams_.size();
  return view;
}

View MonitorState::Read() const {
  std::lock_guard lock(mutex_);
  return ReadLocked();
}

std::string MonitorState::StateMessage() const {
  // After a resync, Take has already moved the stream's place to the end, so this later state
  // leaves no gap; a message appended in between may be both in it and sent afterwards.
  return StreamMessage("state", StatusJson(Read()));
}

std::shared_ptr<EventStream> MonitorState::OpenStream() {
  std::lock_guard lock(mutex_);
  if (closing_) return nullptr;
  // Refusals at the limit are counted, those during closing are not.
  if (streams_.size() >= limits_.maxStreams) {
    ++counters_.streamsRefused;
    return nullptr;
  }
  // The state first, and the journal's end taken under the same hold: nothing falls between.
  auto stream = std::make_shared<EventStream>(
      journal_, journal_->End(),
      std::make_shared<const std::string>(StreamMessage("state", StatusJson(ReadLocked()))));
  streams_.push_back(stream);
  return stream;
}

void MonitorState::CloseStream(const std::shared_ptr<EventStream>& stream) {
  stream->Close();
  std::lock_guard lock(mutex_);
  const auto found = std::find(streams_.begin(), streams_.end(), stream);
  // CloseAll has already counted and removed the stream in this case, so returning here avoids
  // adding its drops twice.
  if (found == streams_.end()) return;
  droppedByClosed_ += stream->Dropped();
  streams_.erase(found);
}

void MonitorState::CloseAll() {
  std::lock_guard lock(mutex_);
  // Set under the same lock that OpenStream takes, so no stream can be added after the list is
  // cleared.
  closing_ = true;
  for (const auto& stream : streams_) {
    droppedByClosed_ += stream->Dropped();
    stream->Close();
  }
  streams_.clear();
}

}  // namespace tellan::monitor
