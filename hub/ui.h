// What the hub shows a person. The manager windows plug in here; without them (headless)
// the log file and, with the console option, standard output are all there is.
#pragma once

#include <functional>
#include <string>

namespace hub {

struct HubUi {
  // The details window's five-line log box.
  std::function<void(const std::string& line)> showLogLine;
  // The client table display, refreshed each second.
  std::function<void()> showClientTable;
  // A message box (caption, text); must not block the caller.
  std::function<void(const std::string& caption, const std::string& text)> showMessage;
  // The text of the last text message a node sent.
  std::function<void(const std::string& text)> showLastMessage;
};

extern HubUi Ui;

// A message box: to the log, and on screen when the windows run (the caller never waits).
void ShowMessage(const std::string& caption, const std::string& text);
// Writes the line to the log, then to the details window when there is one.
void ShowLogLine(const std::string& line);
void ShowFatalError();
void ShowVersionError();

}  // namespace hub
