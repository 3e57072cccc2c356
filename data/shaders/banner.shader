<?xml version="1.0"?>
<!-- A lane's banner: the visuals' quads waving with the match's shared phase, the cloth showing
     the picture of the side that holds the lane. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://banner.vert"/>
    <source type="fragment" rid="file://banner.frag"/>
    <block location="0">TransformBlock</block>
    <block location="1">Palette</block>
</shader>
