#pragma once

class GalleryContext;
class VideoFilmstripView;

// Lets the event loop run until every tile of the strip shows its first frame, or 15 s have passed.
void waitForThumbnails(GalleryContext &context, const VideoFilmstripView &strip);
