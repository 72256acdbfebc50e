// Geometry of the display framework: per-frame line lists in device coordinates, the
// process-wide current matrix with its save slot, the matrix-handle pools (100 general,
// 20 for traffic symbols) and sprite instances.
#pragma once

#include "display/context.h"

namespace display {

// The colour-vertex path: sets up the context's line and triangle lists.
void InitShader(int context);

// Lines. Coordinates -1..1, y up; alpha is always 1. The 10000th vertex of a frame ends
// the program with exit code 100.
void AddLineVertex(int context, float x, float y, float r, float g, float b);
void AddLine(int context, float x1, float y1, float x2, float y2, float r, float g, float b);
void AddOutlinedLine(int context, float x1, float y1, float x2, float y2, float r, float g, float b);
void AddHighlightLine(int context, float x1, float y1, float x2, float y2, bool magenta);
void ResetVertexLists(int context);
void DrawVerticies(int context);

struct OutlineSettings {
  float offset = 0.0013f;  // shift of the four dim copies
  float dim = 0.5f;        // their colour factor
};
OutlineSettings& Outline();

// The current matrix; each operation multiplies on the right (current = current x M).
void LoadIdentity();
void SaveMatrix();
void RestoreMatrix();
void RotateZ(float radians);
void Scale(float sx, float sy, float sz);
void Translate(float x, float y, float z);
// Rows and columns 1..4; anything else yields 0.
float GetMatrixElement(int row, int column);
float TransformedUnitX();
float TransformedUnitY();
gfx::Matrix MatrixProduct(const gfx::Matrix& a, const gfx::Matrix& b);
const gfx::Matrix& CurrentMatrix();

// Matrix handles. The pools are made once per process; later calls keep them.
void AllocateMatrixHandles();
int GetMatrixHandle();
bool GetMatrixCopy(int h);
int UseThisMatrix(int h);
int ReleaseMatrixHandle(int h);
bool ResetMatrixHandles();
int MatrixHandlesInUse();
int MatrixHandlesHighWater();
int GetTrafficMatrix();
bool GetTrafficMatrixCopy(int h);
int UseThisTrafficMatrix(int h);
int ReleaseTrafficMatrix(int h);
bool ResetTrafficMatrixHandles();

// Sprite instances (39 per context); the variants ending in 0 work on context 0.
int AddSpriteInstance(int context, int texture, float u, float w, float v, float h);
void ScaleSpriteInstance(int context, int i, float sx, float sy, float sz);
void TranslateSpriteInstance(int context, int i, float x, float y, float z);
void DrawSpriteInstance(int context, int i);
int AddSpriteInstance0(int texture, float u, float w, float v, float h);
void ScaleSpriteInstance0(int i, float sx, float sy, float sz);
void TranslateSpriteInstance0(int i, float x, float y, float z);
void DrawSpriteInstance0(int i);
// Draws texture record t with the current matrix as its world matrix.
void DrawTextureSprite(int context, int t);

}  // namespace display
