// What the user has to find and read on the main window: the transport glyphs, as large as their
// buttons allow and sharp on a scaled screen, and the rows' texts against their background.
#include "tests/playlist/PlaylistFixture.h"
#include "tests/support/CaseName.h"

#include <QHeaderView>
#include <QToolButton>

#include <cmath>
#include <map>

#include "platform/Pictures.h"

namespace {

// The rows of pixels in which two pictures of the same size differ.
int DifferingHeight(const QImage& a, const QImage& b) {
  int top = a.height(), bottom = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return bottom < top ? 0 : bottom - top + 1;
}

// The rows of pixels with any ink on a transparent picture.
int InkHeight(const QImage& picture) {
  QImage blank(picture.size(), picture.format());
  blank.fill(Qt::transparent);
  return DifferingHeight(picture, blank);
}

struct TransportCase {
  const char* label;
  QToolButton* Ui::MainWindow::*button;
  int inkPercentOfRoom;  // how much of the room inside the button's frame the glyph's ink fills
};

void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.label; }

class TransportGlyphTest : public MainWindowFixture,
                           public ::testing::WithParamInterface<TransportCase> {};

// The button as drawn, with its glyph and without: the rows where they differ are the glyph's.
TEST_P(TransportGlyphTest, GlyphFillsTheButtonsHeight) {
  QToolButton* button = form->ui->*GetParam().button;
  const QImage drawn = button->grab().toImage();
  const QIcon glyph = button->icon();
  button->setIcon(QIcon());
  const QImage bare = button->grab().toImage();
  button->setIcon(glyph);

  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  const int room = button->height() - 2 * frame;
  EXPECT_GE(DifferingHeight(drawn, bare) * 100, room * GetParam().inkPercentOfRoom);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, TransportGlyphTest,
    ::testing::Values(TransportCase{"Play", &Ui::MainWindow::Play, 90},
                      TransportCase{"Next", &Ui::MainWindow::Next, 90},
                      TransportCase{"Pause", &Ui::MainWindow::PauseButton, 90},
                      TransportCase{"Stop", &Ui::MainWindow::Stop, 70}),
    CaseName());

// On a screen scaled by 2 the glyph is drawn at the screen's pixels: a picture of twice the
// size in pixels, of the same size on the screen, with twice the ink, not one shrunk or blown up.
TEST(GlyphPictureTest, IsDrawnAtTheScreensScale) {
  const QIcon play = GlyphIcon(Glyph::Play);
  const QSize room(30, 10);
  const QPixmap single = play.pixmap(room, 1.0);
  const QPixmap doubled = play.pixmap(room, 2.0);

  EXPECT_EQ(single.size(), room);
  EXPECT_EQ(doubled.size(), room * 2);
  EXPECT_EQ(doubled.deviceIndependentSize().toSize(), room);
  EXPECT_NEAR(InkHeight(doubled.toImage()), 2 * InkHeight(single.toImage()), 1);
}

// The contrast of two colours as readers of the web's accessibility guidelines know it.
double Luminance(QRgb colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
         0.0722 * linear(qBlue(colour));
}

double Contrast(QRgb a, QRgb b) {
  const double light = std::max(Luminance(a), Luminance(b));
  const double dark = std::min(Luminance(a), Luminance(b));
  return (light + 0.05) / (dark + 0.05);
}

// The most frequent colour of a part of a picture is its background; its text's darkest pixel is
// the text at its fullest, as small anti-aliased letters rarely reach their own colour.
double TextContrast(const QImage& picture, const QRect& part) {
  std::map<QRgb, int> counts;
  QRgb darkest = qRgb(255, 255, 255);
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      ++counts[pixel];
      if (Luminance(pixel) < Luminance(darkest)) darkest = pixel;
    }
  const auto fewer = [](const auto& a, const auto& b) { return a.second < b.second; };
  const auto background = std::max_element(counts.begin(), counts.end(), fewer);

  return Contrast(background->first, darkest);
}

// Unselected rows and the header are read in the window's small font: their texts keep at least
// the 4.5 : 1 the guidelines ask of body text.
TEST_F(MainWindowFixture, UnselectedRowsAndTheHeaderKeepReadableContrast) {
  FillGrid(*list, {MakeRow("Восход", "wav", "Disk", "+"), MakeRow("Полдень", "flac", "Disk", "+")});
  form->GridSetup();
  list->SetRow(1);
  const QImage cells = grid->viewport()->grab().toImage();
  const QRect unselected = grid->visualRect(list->index(PlaylistModel::ModelRow(2), FieldName));
  EXPECT_GE(TextContrast(cells, unselected), 4.5);
  const QImage header = grid->horizontalHeader()->grab().toImage();
  EXPECT_GE(TextContrast(header, header.rect()), 4.5);
}

}  // namespace
