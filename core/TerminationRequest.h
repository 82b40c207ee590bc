// Termination requests (SIGTERM, SIGINT, SIGHUP) turned into a flag and an event of the main loop, and the
// user's stop of the work that runs beside them.
#pragma once
#include <QString>
#include <functional>

class QObject;

namespace TerminationRequest {

// Catches the requests from now on. Call first thing in main, before the database engine is loaded: the
// engine's own handlers then pass each request on to ours, and the engine is told to leave the requests
// to the program instead of shutting itself down under its open connections. A file-size limit's signal
// (SIGXFSZ) is ignored from then on: a write past the limit fails as on a full disk and is told, instead
// of ending the program.
void Catch();
// True once a request has arrived.
bool Requested();
// A request made by the program itself (as a signal would); Reset forgets it (tests).
void Request();
void Reset();
// The user stops the work that runs (closing the data exchange window during a transfer): it stops at
// its next step as on a request, and the program goes on. ResumeWork forgets the stop.
void StopWork();
void ResumeWork();
// A request or the user's stop: long work asks at each of its steps and stops there.
bool WorkStopped();
// The line that work stopped by a request (or by the user) leaves in its log.
QString StopText();
// True once for each stop (the user's, then a request): whoever finds the work stopped first writes
// StopText into the log, and what the stop cut short says nothing more of it.
bool TakeStopNotice();
// Calls Handler in the main loop on each request (one receiver; needs the application object; it goes with
// Context). A request that arrived before this call is delivered too.
void OnRequest(QObject *Context, std::function<void()> Handler);

} // namespace TerminationRequest
