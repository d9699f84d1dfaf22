// The five built-in backgrounds. Default, Geared and Flared are whole faces of the window: a body,
// a bevelled frame, and sunken wells where the window's texts, time display and level display
// sit, trays under the buttons. Slime and Water Wave are 144 x 144 tiles, which the window shows
// twice and a bit across; their faces are built from bands that run the whole width (a header,
// a channel under the title, a deck that holds the displays and sliders, a tray for the
// buttons), so that every copy of the tile lines up with the next and the controls sit in them.
#include <cmath>

#include "art_pictures.h"

namespace sorvel::art {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Palette {
  Color frameLight, frameDark, wellFace, wellLight, wellDark, accent, trayFace;
};

// The wells, trays and slider ticks of the player window over an already painted body.
void DrawFittings(Canvas& c, const Palette& p) {
  c.FillRect(kHeaderBand.x0, kHeaderBand.y1, kHeaderBand.x1, kHeaderBand.y1 + 1, Scale(p.accent, 0.8f));
  for (const Box& b : {kButtonTray, kPlaylistTray}) {
    c.FillRoundRect(float(b.x0), float(b.y0), float(b.x1), float(b.y1), 5, p.trayFace);
    c.Bevel(b.x0 + 2, b.y0, b.x1 - 2, b.y0 + 1, p.wellDark, p.wellDark);
    c.FillRect(b.x0 + 3, b.y1 - 1, b.x1 - 3, b.y1, p.wellLight);
  }
  for (const Box& b : {kTitleWell, kLedWell, kFormatWell, kLevelWell}) {
    c.Well(b.x0, b.y0, b.x1, b.y1, p.wellFace, p.wellLight, p.wellDark);
  }
  // Tick marks under the sliders, a longer one at each end and in the middle.
  for (const Box& t : {kVolumeTicks, kBalanceTicks}) {
    const int ticks = t.x1 - t.x0 > 80 ? 11 : 5;
    for (int i = 0; i < ticks; ++i) {
      const int x = t.x0 + (t.x1 - t.x0 - 1) * i / (ticks - 1);
      const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
      c.FillRect(x, t.y0, x + 1, major ? t.y1 : t.y0 + 3, Scale(p.accent, major ? 0.8f : 0.55f));
    }
  }
  // A thin accent line around the time display and the title.
  for (const Box& b : {kLedWell, kTitleWell}) {
    c.Bevel(b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1, Scale(p.accent, 0.45f), Scale(p.accent, 0.75f));
  }
}

void DrawFrame(Canvas& c, int w, int h, const Palette& p) {
  c.Bevel(0, 0, w, h, p.frameLight, p.frameDark, 1);
  c.Bevel(1, 1, w - 1, h - 1, Mix(p.frameLight, p.frameDark, 0.35f), Mix(p.frameLight, p.frameDark, 0.7f), 1);
}

// The wordmark in the lower right, where a double click opens the About box.
void DrawWordmark(Canvas& c, const Color& light, const Color& shadow) {
  const int x = 218, y = 104;
  c.Text(x + 1, y + 1, "SORVEL", 2, shadow);
  c.Text(x, y, "SORVEL", 2, light);
}

Color Brushed(int x, int y, int salt, const Color& base, float amount) {
  const float n = TileNoise(float(x), float(y) * 8.0f, 1 << 12, 1 << 9, salt) - 0.5f;
  return Scale(base, 1.0f + amount * n);
}

// Bitmap 148, the Default skin: blue steel. Also the outline template: its only white pixels are
// the corners outside the rounded frame (rows 0-5 and 134-139), and it has no black at all, so
// the outline drawn from it over any skin is the same.
CDibImage DefaultBackground() {
  const int w = 299, h = 138;  // the window; the picture is one column and two rows larger
  Canvas c(300, 140, Hex(0x0B1019));
  const Palette p{Hex(0x8FA6CF), Hex(0x070A12), Hex(0x05070C), Hex(0x4A5B80),
                  Hex(0x020306), Hex(0x4FD8F0), Hex(0x151C2C)};
  for (int y = 0; y < h; ++y) {
    const Color row = Mix(Hex(0x34446A), Hex(0x141B2C), float(y) / (h - 1));
    for (int x = 0; x < w; ++x) c.Blend(x, y, Brushed(x, y, 3, row, 0.18f), 1);
  }
  c.VerticalGradient(kHeaderBand.x0, kHeaderBand.y0, kHeaderBand.x1, kHeaderBand.y1, Hex(0x4B5F8C), Hex(0x27324F));
  // A soft light falling on the right half.
  c.FillShape([](float x, float y) { return (x - 250) * (x - 250) / 9000 + (y - 40) * (y - 40) / 3000 < 1; },
              [](float x, float y) {
                const float d = std::sqrt((x - 250) * (x - 250) / 9000 + (y - 40) * (y - 40) / 3000);
                return Hex(0x6F8FD0, 0.16f * (1 - d));
              });
  DrawFittings(c, p);
  DrawWordmark(c, Hex(0x8FE9F8), Hex(0x05070C));
  DrawFrame(c, w, h, p);

  RgbImage pixels = c.ToRgb();
  // The corners: outside a radius of 6 at the top; at the bottom the rounding must stay within
  // rows 134-137 of the window, so it is 6 wide and 4 high. Rows 138-139 and column 299 lie
  // outside the window; their corner parts are white as well.
  auto outside = [&](int x, int y) {
    const float px = x + 0.5f, py = y + 0.5f;
    const bool left = x < 6, right = x >= w - 6;
    if (!left && !right) return false;
    const float cx = left ? 6.0f : w - 6.0f;
    if (y < 6) return (px - cx) * (px - cx) + (py - 6) * (py - 6) > 36.0f;
    if (y >= 134) {
      if (y >= h) return true;
      const float dx = (px - cx) / 6.0f, dy = (py - 134.0f) / 4.0f;
      return dx * dx + dy * dy > 1.0f;
    }
    return false;
  };
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 300; ++x) {
      const bool cornerRow = y < 6 || y >= 134;
      // clang-format off
      if (cornerRow && (outside(x, y) || (x == 299 && (y < 6 || y >= 134)))) pixels.At(x, y) = 0xFFFFFF;
      else if (pixels.At(x, y) == 0xFFFFFF) pixels.At(x, y) = 0xF0F0F0;
      else if (pixels.At(x, y) == 0x000000) pixels.At(x, y) = 0x010102;
      // clang-format on
    }
  }
  return Quantize(pixels, 256, {0xFFFFFF}, 0.0f);
}

// The bands of a tiled face, in window rows. Rows 136 to 143 and 0 to 1 are the dark rim, so a
// tile stacked on another meets it rim to rim.
struct Band {
  int y0, y1;  // y1 exclusive
};
constexpr Band kTitleChannel{15, 33};  // under the title (rows 17-31)
constexpr Band kDeck{35, 91};          // the level display, format box, time display and sliders
constexpr Band kTray{95, 122};         // the transport buttons (rows 99-116)
constexpr int kRimBottom = 136;
constexpr int kTile = 144;

const Band* BandAt(int y) {
  for (const Band* b : {&kTitleChannel, &kDeck, &kTray}) {
    if (y >= b->y0 && y < b->y1) return b;
  }
  return nullptr;
}
bool InRim(int y) { return y < 2 || y >= kRimBottom; }

// The horizontal distance from x to a point at cx, the tile wrapping around.
float WrappedDistance(float x, float cx) {
  const float d = std::fabs(std::fmod(x - cx, float(kTile)));
  return std::min(d, kTile - d);
}

// A sunken band's shading: a dark edge and inner shadow at its top, a light lip at its bottom.
Color SinkBand(const Color& face, const Band& b, int y, const Color& shadow, const Color& lip) {
  if (y == b.y0) return shadow;
  if (y == b.y1 - 1) return lip;
  if (y - b.y0 <= 3) return Mix(face, shadow, 0.6f - 0.15f * float(y - b.y0));
  return face;
}

// Bitmap 161, Slime: glossy green drops on dark moss, with sunken stone channels across it that
// slime drips into.
CDibImage SlimeTile() {
  const int n = kTile;
  struct Drop {
    float x, y, r;
  };
  std::vector<Drop> drops;
  for (int i = 0; i < 9; ++i) {
    drops.push_back({Hash01(i, 1, 7) * n, Hash01(i, 2, 7) * n, 10 + Hash01(i, 3, 7) * 12});
  }
  // Each drop adds a smooth bump that ends at its radius; where the bumps rise above a threshold
  // the slime stands, and neighbouring drops melt into one another.
  auto field = [&](float x, float y) {
    float f = 0;
    for (const Drop& d : drops) {
      for (int ox = -1; ox <= 1; ++ox) {
        for (int oy = -1; oy <= 1; ++oy) {
          const float dx = x - (d.x + ox * n), dy = y - (d.y + oy * n);
          const float q = 1 - (dx * dx + dy * dy) / (d.r * d.r);
          if (q > 0) f += q * q;
        }
      }
    }
    return f;
  };
  constexpr float kSurface = 0.35f;
  const Color slimeDark = Hex(0x1E6012), slimeLight = Hex(0x7CDC34), shine = Hex(0xE4FFB0);
  auto body = [&](float px, float py) {
    const float f = field(px, py);
    const float moss = TileNoise(px, py, n, 12, 5);
    Color col = Mix(Hex(0x06180A), Hex(0x123A16), moss);
    if (f > kSurface) {
      // Light from the upper left falls on the slopes that face it.
      const float gx = field(px + 1, py) - field(px - 1, py);
      const float gy = field(px, py + 1) - field(px, py - 1);
      const float light = std::clamp(0.45f + 4.0f * (gx + gy), 0.0f, 1.0f);
      const float depth = std::clamp((f - kSurface) * 1.6f, 0.0f, 1.0f);
      col = Mix(slimeDark, slimeLight, 0.35f + 0.65f * light * (0.4f + 0.6f * depth));
      if (light > 0.85f && depth > 0.3f) col = Mix(col, shine, (light - 0.85f) * 5.0f);
    } else if (f > kSurface * 0.6f) {
      col = Mix(col, Hex(0x020803), 0.7f);  // a shadow ring around each drop
    }
    return col;
  };
  // Drips hanging from the top edge of the deck and the tray: centre, half width, length.
  struct Drip {
    float x, halfWidth, length;
  };
  std::vector<Drip> drips;
  for (int i = 0; i < 4; ++i) {
    drips.push_back({(i + 0.2f + Hash01(i, 4, 7) * 0.6f) * n / 4.0f, 1.5f + Hash01(i, 5, 7) * 2.2f,
                     2.0f + Hash01(i, 6, 7) * 11.0f});
  }
  auto drip = [&](float px, int depth) -> float {  // how lit the drip is there, or -1 outside
    for (const Drip& d : drips) {
      const float dx = WrappedDistance(px, d.x), dy = depth + 0.5f;
      if (dy > d.length + d.halfWidth) continue;
      // A tongue that narrows a little and ends in a round drop.
      const float along = std::min(dy, d.length), width = d.halfWidth * (1.0f - 0.25f * along / d.length);
      const float endDx = dx, endDy = dy - d.length;
      const bool inside =
          (dy <= d.length && dx <= width) || (endDx * endDx + endDy * endDy <= d.halfWidth * d.halfWidth * 1.1f);
      // Lit from the left: brightest on its left flank.
      const float side = std::fmod(px - d.x + 1.5f * kTile, float(kTile)) - 0.5f * kTile;
      if (inside) return std::clamp(1.0f - (side + d.halfWidth) / (2.5f * d.halfWidth), 0.0f, 1.0f);
    }
    return -1;
  };
  const Color stoneTop = Hex(0x173019), stoneBottom = Hex(0x0B1C0E), shadow = Hex(0x010402), lip = Hex(0x5CB030);
  Canvas c(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      Color col;
      if (InRim(y)) {
        col = Mix(Hex(0x020803), Hex(0x0A2A0C), TileNoise(px, 0, n, 12, 9) * 0.5f);
      } else if (const Band* b = BandAt(y)) {
        const float grain = TileNoise(px, py, n, 24, 13) - 0.5f;
        const Color face =
            Scale(Mix(stoneTop, stoneBottom, float(y - b->y0) / float(b->y1 - b->y0)), 1.0f + 0.35f * grain);
        col = SinkBand(face, *b, y, shadow, lip);
        // The slime drips into the deck and the tray; the drips of the tray sit elsewhere.
        const float lit = b == &kTitleChannel ? -1 : drip(b == &kTray ? px + 61 : px, y - b->y0);
        if (lit >= 0)
          col = Mix(slimeDark, slimeLight, 0.3f + 0.6f * lit), col = lit > 0.8f ? Mix(col, shine, 0.5f) : col;
      } else {
        col = body(px, py);
        if (y == 2) col = Mix(col, Hex(0x9CFF40), 0.35f);  // the light catches the top edge
      }
      c.At(x, y) = col;
    }
  }
  return Quantize(c.ToRgb(), 16, {}, 12.0f);
}

// Bitmap 156, Water Wave: rolling blue waves, with glassy deep-water panels across them.
CDibImage WaterTile() {
  const int n = kTile;
  auto wave = [](float px, float py) {
    const float u = 2 * kPi * px / kTile, v = 2 * kPi * py / kTile;
    return std::sin(v * 3 + std::sin(u) * 1.6f) * 0.55f + std::sin(u * 2 - v + std::cos(v * 2) * 0.8f) * 0.3f +
           std::sin(u + v * 2) * 0.15f;
  };
  Canvas c(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float t = std::clamp(0.5f + 0.5f * wave(px, py), 0.0f, 1.0f);
      Color col;
      if (InRim(y)) {
        col = Mix(Hex(0x010612), Hex(0x06224A), t * 0.4f);
      } else if (const Band* b = BandAt(y)) {
        // Deep water seen through glass: dark, the waves faint in it, a reflection along the top.
        const float depth = float(y - b->y0) / float(b->y1 - b->y0);
        Color face = Mix(Mix(Hex(0x04203E), Hex(0x020E22), depth), Hex(0x0C3C6E), 0.25f * t);
        if (y - b->y0 >= 1 && y - b->y0 <= 3) face = Mix(face, Hex(0x5AA8E0), 0.22f - 0.05f * float(y - b->y0));
        col = SinkBand(face, *b, y, Hex(0x00040C), Hex(0x6FD0F0));
        // The waves lap over the panel's top edge: a crest of foam that rises and falls along it
        // (periods of 48 and 72 pixels, so it wraps with the tile).
        if (b != &kTitleChannel) {
          const float crest = 1.2f + 1.4f * std::sin(2 * kPi * px / 48 + b->y0) + 0.8f * std::sin(2 * kPi * px / 72);
          const float below = float(y - b->y0) + 0.5f;
          if (below < crest) col = Mix(Hex(0x2A86C8), Hex(0xCFF4FF), std::clamp(1.0f - below / 3.0f, 0.0f, 1.0f));
        }
      } else {
        col = Mix(Hex(0x041838), Hex(0x1C6BB0), t);
        if (t > 0.86f) col = Mix(col, Hex(0x9FE6FF), (t - 0.86f) * 6.0f);
        if (y == 2) col = Mix(col, Hex(0x9FE6FF), 0.4f);
      }
      c.At(x, y) = col;
    }
  }
  return Quantize(c.ToRgb(), 16, {}, 12.0f);
}

void DrawGear(Canvas& c, float cx, float cy, float radius, int teeth, float turn, const Color& face, const Color& rim) {
  std::vector<Point> outline;
  for (int i = 0; i < teeth * 4; ++i) {
    const float a = turn + 2 * kPi * i / (teeth * 4);
    const float r = (i % 4 == 1 || i % 4 == 2) ? radius : radius * 0.82f;
    outline.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  c.FillPolygon(outline, rim);
  c.FillCircle(cx, cy, radius * 0.74f, face);
  c.Ring(cx, cy, radius * 0.3f, radius * 0.38f, rim);
  c.FillCircle(cx, cy, radius * 0.16f, rim);
}

// A round window in the plate through which the gears behind it show.
void GearWindow(Canvas& c, float cx, float cy, float r, int salt) {
  Canvas inside(c.Width(), c.Height());
  inside.FillCircle(cx, cy, r, Hex(0x08090A));
  DrawGear(inside, cx - r * 0.25f, cy + r * 0.2f, r * 0.85f, 10, 0.1f * salt, Hex(0x5A3E1E), Hex(0xB07A34));
  DrawGear(inside, cx + r * 0.55f, cy - r * 0.45f, r * 0.5f, 7, 0.3f * salt, Hex(0x4C3418), Hex(0x9A6A2C));
  // Only what lies within the window shows; its edge is shaded like a hole in the plate.
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d > r) continue;
      Color col = inside.At(x, y);
      col = Mix(col, Hex(0x000000), std::clamp((d - (r - 4)) / 4.0f, 0.0f, 1.0f) * 0.6f);  // depth at the rim
      c.At(x, y) = {col.r, col.g, col.b, 1};
    }
  }
  c.Ring(cx, cy, r - 0.5f, r + 1.0f, Hex(0x050506));        // the hole's edge in shadow
  c.Ring(cx, cy, r + 1.0f, r + 2.2f, Hex(0xB8BCC4, 0.8f));  // and the bezel around it in the light
}

void Rivet(Canvas& c, float x, float y) {
  c.FillCircle(x + 0.5f, y + 0.5f, 2.2f, Hex(0x101113));
  c.FillCircle(x, y, 1.6f, Hex(0xB8BCC4));
  c.FillCircle(x - 0.5f, y - 0.5f, 0.6f, Hex(0xF0F2F6));
}

// Bitmap 260, Geared: a machined gunmetal plate with amber fittings, screwed to its frame, and two
// windows through which the bronze gears behind it turn.
CDibImage GearedBackground() {
  const int w = 299, h = 138;
  Canvas c(w, h, Hex(0x1C1E22));
  for (int y = 0; y < h; ++y) {
    const Color row = Mix(Hex(0x44474F), Hex(0x1C1E23), float(y) / (h - 1));
    for (int x = 0; x < w; ++x) c.Blend(x, y, Brushed(x, y, 11, row, 0.22f), 1);
  }
  // The plate stands proud of its frame: a groove runs round it inside the frame.
  c.Bevel(5, 17, w - 5, h - 5, Hex(0x0C0D0F), Hex(0x7A7E86));
  c.Bevel(6, 18, w - 6, h - 6, Hex(0x8A8E96, 0.6f), Hex(0x0C0D0F, 0.6f));
  c.VerticalGradient(kHeaderBand.x0, kHeaderBand.y0, kHeaderBand.x1, kHeaderBand.y1, Hex(0x5A5D64), Hex(0x2A2C31));
  GearWindow(c, 194, 112, 17, 1);
  GearWindow(c, 17, 112, 9, 2);
  const Palette p{Hex(0xA8ACB4), Hex(0x0A0B0D), Hex(0x050506), Hex(0x6B6F78),
                  Hex(0x000000), Hex(0xD09A48), Hex(0x26282D)};
  DrawFittings(c, p);
  for (auto [x, y] : {std::pair{9, 21}, {289, 21}, {9, 128}, {289, 128}, {150, 128}}) Rivet(c, float(x), float(y));
  DrawWordmark(c, Hex(0xE8B460), Hex(0x050506));
  DrawFrame(c, w, h, p);
  return Quantize(c.ToRgb(), 16, {}, 8.0f);
}

// Bitmap 329, Flared: a warm sun flare over deep red.
CDibImage FlaredBackground() {
  const int w = 299, h = 138;
  Canvas c(w, h, Hex(0x140404));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float d = std::sqrt((x - 60.0f) * (x - 60.0f) + (y - 10.0f) * (y - 10.0f) * 2.2f);
      const float glow = std::exp(-d / 70.0f);
      Color col = Mix(Hex(0x2A0606), Hex(0x9E2A08), glow);
      col = Mix(col, Hex(0xFFB040), std::exp(-d / 22.0f));
      // Streaks fanning out of the flare.
      const float angle = std::atan2(y - 10.0f, x - 60.0f);
      const float streak = std::pow(std::max(0.0f, std::cos(angle * 14.0f)), 12.0f) * std::exp(-d / 160.0f);
      col = Mix(col, Hex(0xFF7A20), 0.35f * streak);
      c.At(x, y) = Brushed(x, y, 17, col, 0.08f);
    }
  }
  for (auto [x, y, r, a] : {std::tuple{150.0f, 58.0f, 14.0f, 0.10f}, {196.0f, 50.0f, 7.0f, 0.14f}}) {
    c.FillCircle(x, y, r, Hex(0xFFC080, a));  // lens ghosts along the flare's axis
    c.Ring(x, y, r - 1.5f, r, Hex(0xFFD0A0, a * 1.5f));
  }
  c.VerticalGradient(kHeaderBand.x0, kHeaderBand.y0, kHeaderBand.x1, kHeaderBand.y1, Hex(0x6E1A08, 0.6f),
                     Hex(0x2A0606, 0.6f));
  const Palette p{Hex(0xF0A060), Hex(0x0E0202), Hex(0x070101), Hex(0x8A3A1C),
                  Hex(0x000000), Hex(0xFF9A30), Hex(0x2A0A06)};
  DrawFittings(c, p);
  DrawWordmark(c, Hex(0xFFD080), Hex(0x070101));
  DrawFrame(c, w, h, p);
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

}  // namespace

// The "Aurora" example skin's background: northern lights over a night sky. Its INI hides the
// title strip, so the top band carries the name itself.
CDibImage AuroraBackground() {
  const int w = 299, h = 138;
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Color col = Mix(Hex(0x0A1630), Hex(0x02040A), float(y) / (h - 1));
      // Two ribbons of light waving across the sky.
      for (int band = 0; band < 2; ++band) {
        const float centre = 34.0f + band * 30.0f + 10.0f * std::sin(x / (38.0f + band * 11.0f) + band * 2.0f);
        const float d = (y - centre) / (9.0f + 4.0f * std::sin(x / 23.0f + band));
        const float glow = std::exp(-d * d) * (0.55f + 0.45f * std::sin(x / 7.0f + band * 3.0f) * std::sin(x / 17.0f));
        col = Mix(col, band == 0 ? Hex(0x30F0A0) : Hex(0x40A0F0), std::clamp(glow, 0.0f, 1.0f) * 0.75f);
      }
      if (Hash01(x, y, 23) > 0.9975f) col = Mix(col, Hex(0xE8F4FF), 0.8f);  // stars
      c.At(x, y) = col;
    }
  }
  const Palette p{Hex(0x8AF0D0), Hex(0x010204), Hex(0x020408), Hex(0x2A6A70),
                  Hex(0x000000), Hex(0x30F0C0), Hex(0x081420)};
  DrawFittings(c, p);
  c.Text(120, 5, "AURORA", 1, Hex(0x9AF8DC));
  DrawWordmark(c, Hex(0x9AF8DC), Hex(0x010204));
  DrawFrame(c, w, h, p);
  return Quantize(c.ToRgb(), 256, {}, 0.0f);
}

// The "Graphite" example skin's background: a 48 x 48 carbon weave, kept at 24 bits per pixel.
CDibImage GraphiteTile() {
  const int n = 48;
  Canvas c(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int cellX = x / 6, cellY = y / 6;
      const bool across = (cellX + cellY) % 2 == 0;
      const float t = across ? (y % 6) / 5.0f : (x % 6) / 5.0f;
      const float shade = 0.55f + 0.45f * std::sin(t * kPi);
      c.At(x, y) = Scale(across ? Hex(0x3A3E46) : Hex(0x2C3036), shade + 0.1f * (Hash01(x, y, 31) - 0.5f));
    }
  }
  return CDibImage::FromRgb(c.ToRgb());
}

void AddBackgrounds(std::vector<ArtFile>& files) {
  files.push_back({"art/bitmaps/148.bmp", BmpBytes(DefaultBackground())});
  files.push_back({"art/bitmaps/161.bmp", BmpBytes(SlimeTile())});
  files.push_back({"art/bitmaps/260.bmp", BmpBytes(GearedBackground())});
  files.push_back({"art/bitmaps/156.bmp", BmpBytes(WaterTile())});
  files.push_back({"art/bitmaps/329.bmp", BmpBytes(FlaredBackground())});
}

}  // namespace sorvel::art
