<?xml version="1.0"?>
<!-- The match's post-effect: the resolved scene spread over the window, tinted by the map's sun. -->
<shader rid="GLShader">
    <source type="vertex" rid="file://postfx.vert"/>
    <source type="fragment" rid="file://postfx.frag"/>
</shader>
