import { CloudForm } from "../cloud/CloudForm.tsx";
import type { Payload } from "../qr-model/payload.ts";
import type { Style } from "../qr-model/style.ts";
import { EmailForm } from "./EmailForm.tsx";
import { EventForm } from "./EventForm.tsx";
import { GeoForm } from "./GeoForm.tsx";
import { PhoneForm } from "./PhoneForm.tsx";
import { SmsForm } from "./SmsForm.tsx";
import { TextForm } from "./TextForm.tsx";
import { UrlForm } from "./UrlForm.tsx";
import { VcardForm } from "./VcardForm.tsx";
import { WifiForm } from "./WifiForm.tsx";

export interface ContentFormProps {
  payload: Payload;
  /** Receives the whole new payload: a copy with the edited field replaced. */
  onChange: (payload: Payload) => void;
  /** Only the cloud kind's form reads and writes the style. */
  style: Style;
  onStyleChange: (style: Style) => void;
}

/** The Content tab: the form of the payload's kind. */
export function ContentForm({ payload, onChange, style, onStyleChange }: ContentFormProps) {
  switch (payload.kind) {
    case "url":
      return <UrlForm payload={payload} onChange={onChange} />;
    case "text":
      return <TextForm payload={payload} onChange={onChange} />;
    case "email":
      return <EmailForm payload={payload} onChange={onChange} />;
    case "phone":
      return <PhoneForm payload={payload} onChange={onChange} />;
    case "sms":
      return <SmsForm payload={payload} onChange={onChange} />;
    case "wifi":
      return <WifiForm payload={payload} onChange={onChange} />;
    case "vcard":
      return <VcardForm payload={payload} onChange={onChange} />;
    case "geo":
      return <GeoForm payload={payload} onChange={onChange} />;
    case "event":
      return <EventForm payload={payload} onChange={onChange} />;
    case "cloud":
      return (
        <CloudForm
          payload={payload}
          onChange={onChange}
          style={style}
          onStyleChange={onStyleChange}
        />
      );
  }
}
