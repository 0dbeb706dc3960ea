// Platform services: what differs between the desktop host's web view and an ordinary browser.
export { desktopUnavailableMessage, invokeFacility, invokeHost, isDesktop } from './bridge';
export { hostFetch, requestCancelledError, requestCancelledMessage } from './hostFetch';
export { serviceFetch } from './serviceFetch';
export { installWindowDragRegion, startsWindowDrag } from './windowDragRegion';
