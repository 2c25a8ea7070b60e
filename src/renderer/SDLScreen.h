#pragma once

// Bytes of pixel memory held in image surfaces; a statistic only.
extern int texture_mem;

// Bilinear weights for the stretched terrain: [i][j] with i the vertical and j the
// horizontal sub-pixel step; each entry is fx*fy, (1-fx)*fy, fx*(1-fy), (1-fx)*(1-fy).
extern float BilinearTable[32][32][4];

void CalcBilinearTable();
