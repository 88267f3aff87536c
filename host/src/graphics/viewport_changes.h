#pragma once
// Host internals of the changes a user makes to the viewports of the current drawing and to
// their views, each told to the reactors as the running host tells them.

#include <vector>

#include "draxel/viewport.h"
#include "graphics_state.h"

namespace draxel_host {

void setDrawingWindowSize(int width, int height);
std::vector<int> viewportNumbers();
int splitViewport(int number, bool vertical);
bool joinModelViewports();
int addLayoutViewport(int left, int top, int right, int bottom);
bool eraseLayoutViewport(int number);
bool setViewportOn(int number, bool on);
bool invalidateViewport(int number);
bool setView(int number, const KvViewData& view);
bool panView(int number, const KvGeVector3d& by);
bool zoomView(int number, double factor);
bool orbitView(int number, double aroundZ, double up);
bool twistView(int number, double radians);
bool setPerspective(int number, bool on, double lensLength);
bool setInteractive(int number, bool on);
bool setGraphicsKind(int number, GraphicsKind kind);

}  // namespace draxel_host
