// Loads a screen module's shared library and finds its entry `IniProc` by that
// plain name.
#pragma once

#include <QLibrary>
#include <QString>

#include <memory>

namespace host {

class ModuleLoader {
 public:
  using EntryPoint = void (*)();

  // Throws toolkit::Error naming the path and the reason.
  void load(const QString& path);
  bool loaded() const { return entry_ != nullptr; }
  QString path() const { return path_; }

  // Calls IniProc; its failures go on to the caller.
  void callEntry() const;

 private:
  std::unique_ptr<QLibrary> library_;
  EntryPoint entry_ = nullptr;
  QString path_;
};

}  // namespace host
