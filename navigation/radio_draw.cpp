// The radios on the pages: whether the VOR and APP pages have a signal, the upper receiver
// block, the lower receiver blocks, the ADF labels and the centred pages' bearing pointers.
// The receiver logic itself is in radios.cpp; this file only places its results.
#include <cmath>
#include <optional>
#include <span>

#include "common/navdata.h"
#include "common/resource.h"
#include "display/geometry.h"
#include "display/text.h"
#include "navigation/page_parts.h"
#include "navigation/proximity.h"
#include "navigation/radios.h"

namespace navigation::page {

namespace {

constexpr float kTextSize = 0.022f;

// The station receiver 1 or 2 is tuned to, copied out under the navaid list's lock; a
// lock not had finds nothing this frame.
std::optional<common::NavAidRecord> ReceiverStation(const RadioInputs& in, int receiver) {
  common::ResourceLock held(NavAidLock(), "ReceiverStation()");
  if (!held.held()) return std::nullopt;
  const auto& records = common::NavData.NavAids;
  const int i = FindReceiverStation(NavAidList(), records, in, receiver);
  if (i < 0 || std::size_t(i) >= records.size()) return std::nullopt;
  return records[std::size_t(i)];
}

// ADF 1 or 2's station, or nothing (also before "DBMutex" is registered).
std::optional<common::NavAidRecord> AdfStation(const Page& p, int side) {
  if (p.s.databaseLock == nullptr) return std::nullopt;
  const int i = GetADFGroundStation(side, p.s.databaseLock);
  common::ResourceLock held(NavAidLock(), "AdfStation()");
  const auto& records = common::NavData.NavAids;
  if (!held.held() || i < 0 || std::size_t(i) >= records.size()) return std::nullopt;
  return records[std::size_t(i)];
}

const common::NavAidRecord* Ptr(const std::optional<common::NavAidRecord>& r) { return r ? &*r : nullptr; }

void UpperBlockTexts(Page& p, const UpperBlock& b, float toFromX) {
  const float w = p.width, h = p.height;
  Text(p, b.label, kTextSize, 0.756f * w, 0.92f * h, display::kGreen);
  TextLeft(p, b.station, kTextSize, 0.796f * w, 0.92f * h, display::kWhite);
  TextLeft(p, b.course, kTextSize, 0.796f * w, 0.89f * h, display::kWhite);
  TextLeft(p, b.dme, kTextSize, 0.796f * w, 0.86f * h, display::kWhite);
  if (b.toFrom != ToFrom::None) Text(p, ToFromText(b.toFrom), kTextSize, toFromX * w, 0.2f * h, display::kWhite);
}

// A bearing pointer of the centred pages, head and tail from (0.529w, 0.45h), drawn as
// lines: pointer 1 single, pointer 2 double.
void CentredPointer(Page& p, int pointer, double angle) {
  const float w = p.width, h = p.height;
  const float cx = 0.529f * w, cy = 0.45f * h;
  const float head = (pointer == 1 ? 0.286f : 0.3f) * h, tail = (pointer == 1 ? 0.305f : 0.3f) * h;
  const float inner = 0.12f * h;
  // Clockwise angles from the aircraft's nose, as the pointer targets are.
  const float a = float(angle) * 3.14159265f / 180.0f;
  const float sx = std::sin(a), sy = std::cos(a);
  const auto toX = [&](float px) { return 2.0f * px / w - 1.0f; };
  const auto toY = [&](float py) { return 2.0f * py / h - 1.0f; };
  const float offsets1[] = {0.0f};
  const float offsets2[] = {-3.0f, 3.0f};
  const auto offsets = pointer == 1 ? std::span<const float>(offsets1) : std::span<const float>(offsets2);
  for (float o : offsets) {
    const float ox = o * sy, oy = -o * sx;  // across the needle
    display::AddLine(p.ctx, toX(cx + ox + sx * inner), toY(cy + oy + sy * inner), toX(cx + ox + sx * head),
                     toY(cy + oy + sy * head), 0.0f, 1.0f, 1.0f);
    display::AddLine(p.ctx, toX(cx + ox - sx * inner), toY(cy + oy - sy * inner), toX(cx + ox - sx * tail),
                     toY(cy + oy - sy * tail), 0.0f, 1.0f, 1.0f);
  }
}

}  // namespace

bool VorSignal(Page& p, bool centred) {
  p.s.centredVorPage = centred;
  return UpperVorReceiver(ReadRadioInputs(p.side)) != -1;
}

bool IlsSignal(Page& p) { return IlsDeviationReceiver(ReadRadioInputs(p.side)) != 0; }

void DisplayUpperVorInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const int receiver = UpperVorReceiver(in);
  p.s.radio.upperVorReceiver = receiver;
  if (receiver < 0) return;
  const auto station = ReceiverStation(in, receiver);
  if (const auto b = UpperVorInfo(in, receiver, Ptr(station)))
    UpperBlockTexts(p, *b, p.s.centredVorPage ? 0.744f : 0.696f);
}

void DisplayUpperIlsInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const int receiver = UpperIlsReceiver(in);
  if (receiver < 0) return;
  const auto station = ReceiverStation(in, receiver);
  if (const auto b = UpperIlsInfo(in, receiver, Ptr(station))) UpperBlockTexts(p, *b, 0.696f);
}

void DisplayLowerRadioInfo(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  for (int receiver : {1, 2}) {
    if (!HasLowerBlock(in, receiver)) continue;
    const auto station = ReceiverStation(in, receiver);
    const LowerBlock b = LowerRadioInfo(in, receiver, "", Ptr(station));
    const float x = (receiver == 1 ? 0.106f : 0.781f) * p.width;
    TextLeft(p, b.label, kTextSize, x, 0.16f * p.height, display::kWhite);
    TextLeft(p, b.name, kTextSize, x, 0.13f * p.height, display::kWhite);
    TextLeft(p, b.dme, kTextSize, x, 0.1f * p.height, display::kWhite);
  }
}

void DisplayAdfLabels(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  for (int side : {1, 2}) {
    if (!AdfSelected(in, side)) continue;
    const auto station = AdfStation(p, side);
    const auto label = AdfLabelOf(in, side, Ptr(station));
    if (!label) continue;
    const float x = (side == 1 ? 0.106f : 0.781f) * p.width;
    TextLeft(p, label->label, kTextSize, x, 0.16f * p.height, display::kWhite);
    TextLeft(p, label->ident, kTextSize, x, 0.13f * p.height, display::kWhite);
  }
}

void DrawCentredBearingPointers(Page& p) {
  const RadioInputs in = ReadRadioInputs(p.side);
  const double fps = p.f.framesPerSecond;
  for (int pointer : {1, 2}) {
    double& vor = pointer == 1 ? p.s.radio.vorPointer1 : p.s.radio.vorPointer2;
    double& adf = pointer == 1 ? p.s.radio.adfPointer1 : p.s.radio.adfPointer2;
    std::optional<double> angle;
    switch (PointerSourceOf(in, pointer)) {
      case PointerSource::Adf: {
        const auto station = AdfStation(p, pointer);
        angle = CalcAdfPointer(adf, in, Ptr(station), fps);
        break;
      }
      case PointerSource::Vor:
        angle = CalcVorPointer(vor, in, pointer, fps);
        break;
      case PointerSource::None:
        break;
    }
    if (angle) CentredPointer(p, pointer, *angle);
  }
}

// Not drawn yet: the expanded pages' pointers, the deviation scales and the course lines.
void DrawCourseAndBearingLines(Page&) {}
void DrawExpandedAdfPointers(Page&) {}
void DrawCentredAdfPointers(Page&) {}
void DrawVorDeviation(Page&, bool) {}
void DrawIlsDeviation(Page&, bool) {}
void DisplayCourseLines(Page&, int) {}

}  // namespace navigation::page
