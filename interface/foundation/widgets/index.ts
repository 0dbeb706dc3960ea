// Widgets shared by every screen: line icons, the loading spinner, the page head, the button ripple and
// modal dialogs.
export { addRipple, installButtonRipple } from './buttonRipple';
export { GridSpinner, type GridSpinnerProps } from './GridSpinner';
export { Icon, type IconName, iconNames, type IconProps } from './Icon';
export {
  applyPageHead,
  canonicalUrl,
  defaultPageDescription,
  defaultPageKeywords,
  defaultPageTitle,
  PageHead,
  type PageHeadProps,
} from './PageHead';
export { ConfirmDialog, type ConfirmDialogProps, Dialog, type DialogProps } from './Dialog';
export { focusables, trapTab } from './focus';
