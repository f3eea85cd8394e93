#version 330 core

in vec2 texCoords;
in vec4 colorPass;

uniform sampler2D u_textureAtlas;

out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_textureAtlas, texCoords);
    if (texel.a == 0.0)
        discard;
    fragColor = texel * colorPass;
}
