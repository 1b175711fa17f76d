// Scripted stand-ins for the message and file dialogs: they record each call and answer from
// a script, so commands run without a dialog on screen.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "ui/filedialogs.h"
#include "ui/taskdialog.h"

class TScriptedDialogs : public IDialogs {
 public:
  struct Call {
    std::string Title, Instruction, Content;
    int Buttons = 0, Icon = 0;
  };
  std::vector<Call> Calls;
  std::deque<int> Answers;  // taken in order; when empty, Default
  int Default = idNone;     // as if no dialog could be shown

  TScriptedDialogs() : previous_(SetDialogs(this)) {}
  ~TScriptedDialogs() override { SetDialogs(previous_); }
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  int TaskDialog(QWidget*, const std::string& Title, const std::string& Instruction, int Buttons, int Icon,
                 const std::string& Content) override {
    Calls.push_back({Title, Instruction, Content, Buttons, Icon});
    if (Answers.empty()) return Default;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }

 private:
  IDialogs* previous_;
};

class TScriptedFileDialogs : public IFileDialogs {
 public:
  struct Answer {
    bool Accepted = true;
    std::string FileName;
    int FilterIndex = 0;  // 0: keep the index the caller passed
  };
  struct Call {
    TFileDialogKind Kind;
    std::vector<TFileType> Types;
    int FilterIndex;
  };
  std::vector<Call> Calls;
  std::deque<Answer> Answers;  // when empty: cancelled

  TScriptedFileDialogs() : previous_(SetFileDialogs(this)) {}
  ~TScriptedFileDialogs() override { SetFileDialogs(previous_); }
  TScriptedFileDialogs(const TScriptedFileDialogs&) = delete;
  TScriptedFileDialogs& operator=(const TScriptedFileDialogs&) = delete;

  bool Execute(TFileDialogKind Kind, QWidget*, const std::vector<TFileType>& Types, int& FilterIndex,
               std::string& FileName) override {
    Calls.push_back({Kind, Types, FilterIndex});
    FileName.clear();
    if (Answers.empty()) return false;
    Answer a = Answers.front();
    Answers.pop_front();
    if (!a.Accepted) return false;
    FileName = a.FileName;
    if (a.FilterIndex > 0) FilterIndex = a.FilterIndex;
    return true;
  }

 private:
  IFileDialogs* previous_;
};
