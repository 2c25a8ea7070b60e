#include "renderer/SDLScreen.h"

int texture_mem = 0;
float BilinearTable[32][32][4];

void CalcBilinearTable() {
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 32; ++j) {
            float fx = static_cast<float>(j) / 32.0f;
            float fy = static_cast<float>(i) / 32.0f;
            BilinearTable[i][j][0] = fx * fy;
            BilinearTable[i][j][1] = (1.0f - fx) * fy;
            BilinearTable[i][j][2] = fx * (1.0f - fy);
            BilinearTable[i][j][3] = (1.0f - fx) * (1.0f - fy);
        }
    }
}
