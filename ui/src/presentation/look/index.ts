// The visual language every screen is built on: the shipped font, the measures, and the shared
// components' style sheets. Loaded by the start document before anything is drawn.
import '../../../.generated/fonts/fonts.css';
import './tokens.css';
import './base.css';
import './buttons.css';
import './fields.css';
import './surfaces.css';
import './dialog.css';
