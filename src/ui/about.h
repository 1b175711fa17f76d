// The About box: a borderless box with the product name and version and four buttons that
// open the program's web pages. The user moves it by dragging its background.
#pragma once
#include <QDialog>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

class TAboutForm : public QDialog {
 public:
  explicit TAboutForm(QWidget* Parent = nullptr);

  QWidget* BakPanel = nullptr;
  QFrame* Bevel2 = nullptr;
  QLabel* ProdNameLabel = nullptr;
  QLabel* InfoLabel = nullptr;
  QToolButton* CloseBt = nullptr;
  QLabel* IconImage = nullptr;
  QPushButton* WebBt = nullptr;
  QPushButton* ContactBt = nullptr;
  QGroupBox* FamilyGroup = nullptr;
  QLabel* RoutekitImage = nullptr;
  QLabel* RoutekitLabel = nullptr;
  QPushButton* RoutekitBt = nullptr;
  QLabel* DevelopImage = nullptr;
  QLabel* DevelopLabel = nullptr;
  QPushButton* DevelopBt = nullptr;
  QLabel* Label1 = nullptr;

  // A drag of the window has begun and the window has not moved since.
  bool Dragging() const { return FDragging; }

  // Shared by the background, the icon and the two upper labels: the left button moves the box.
  void BakPanelMouseDown(Qt::MouseButton Button, const QPoint& GlobalPos);
  void CloseBtClick();
  void WebBtClick();
  void ContactBtClick();
  void RoutekitBtClick();
  void DevelopBtClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;

 private:
  void FormCreate();
  bool FDragging = false;
  bool manualDrag_ = false;  // the window system cannot move it: follow the mouse here
  QPoint dragOffset_;
};

// The contact page: CommentsLink of Service with the product and build as its query.
std::string ContactLink();

// Shows the About box modally; tests install their own.
class IAboutBox {
 public:
  virtual ~IAboutBox() = default;
  virtual void Show(QWidget* Owner) = 0;
};
// Installs Box (nullptr: back to the real one); returns the previous one (nullptr for that).
IAboutBox* SetAboutBox(IAboutBox* Box);
// Creates the box, shows it modally over Owner and frees it.
void ShowAboutBox(QWidget& Owner);
