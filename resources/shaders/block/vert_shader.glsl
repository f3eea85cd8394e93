#version 330 core

// Block faces. vTexture: bits 16-31 u, bits 0-15 v, in atlas units.
// vColor: bits 0-2 face direction, bit 3 tinted, bits 8-31 tint red, green, blue.
layout(location = 0) in vec3 vPosition;
layout(location = 1) in int vTexture;
layout(location = 2) in int vColor;

uniform mat4 u_modelViewProjMatrix;
uniform mat4 u_rotationMatrix;
uniform vec3 u_lightDirection;
uniform float u_minFaceShade;
uniform float u_atlasSize;

out vec2 texCoords;
out vec4 colorPass;

const vec3 normals[6] = vec3[6](
    vec3(0.0, -1.0, 0.0),
    vec3(0.0, 1.0, 0.0),
    vec3(0.0, 0.0, 1.0),
    vec3(0.0, 0.0, -1.0),
    vec3(-1.0, 0.0, 0.0),
    vec3(1.0, 0.0, 0.0));

void main()
{
    gl_Position = u_modelViewProjMatrix * vec4(vPosition, 1.0);

    float u = float((vTexture >> 16) & 0xFFFF);
    float v = float(vTexture & 0xFFFF);
    texCoords = vec2(u / u_atlasSize, v / u_atlasSize);

    int direction = vColor & 7;
    vec3 normal = normalize(mat3(u_rotationMatrix) * normals[direction < 6 ? direction : 0]);
    float faceShade = max(dot(normal, u_lightDirection), u_minFaceShade);
    colorPass = vec4(faceShade, faceShade, faceShade, 1.0);
    if ((vColor & 8) != 0) {
        vec4 tint = vec4(float((vColor >> 24) & 0xFF) / 255.0,
                         float((vColor >> 16) & 0xFF) / 255.0,
                         float((vColor >> 8) & 0xFF) / 255.0,
                         1.0);
        colorPass *= tint;
    }
}
